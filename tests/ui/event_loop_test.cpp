// SPDX-License-Identifier: GPL-3.0-or-later
// The event loop with the real window and commands, offscreen: a user action on a control runs
// its command, a command never starts inside another, and a close request ends the loop with 0.
#include <QAbstractItemView>
#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "commands.h"
#include "main_window.h"
#include "row_clicks.h"
#include "session.h"

using quorvane::Commands;
using quorvane::MainWindow;

class EventLoopTest : public QObject {
  Q_OBJECT

 private slots:
  void userActionsRunTheirCommandOneAtATime();
};

void EventLoopTest::userActionsRunTheirCommandOneAtATime() {
  int chooserCalls = 0;
  int depth = 0;
  int deepest = 0;
  MainWindow* shown = nullptr;
  quorvane::Session session(
      [&](const QString&, const std::string&) {
        ++chooserCalls;
        deepest = std::max(deepest, ++depth);
        // An event arriving while the folder dialog is open must wait for this command.
        if (chooserCalls == 1) {
          emit shown->ControlEvent(quorvane::ChooseFolderButton);
        }
        --depth;
        return std::string();  // cancelled: nothing is scanned
      },
      [](const QString&, const QString&) {});
  MainWindow& window = session.window();
  shown = &window;
  session.Open();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  window.AppendRow(quorvane::PairPathsList, "/a/b");

  auto* chooseFolder = window.findChild<QPushButton*>(QStringLiteral("ChooseFolderButton"));
  auto* pairPaths = window.findChild<QAbstractItemView*>(QStringLiteral("PairPathsList"));
  int chooserCallsBeforeOthers = -1;
  QTimer::singleShot(0, &window, [&] {
    QTest::mouseClick(chooseFolder, Qt::LeftButton);
    chooserCallsBeforeOthers = chooserCalls;
    // Events of controls without a command are taken and dropped.
    quorvane::testing::ClickRow(pairPaths, 0);
    QTest::mouseClick(window.findChild<QWidget*>(QStringLiteral("AllFilesLabel")), Qt::LeftButton);
    QVERIFY(!window.close());  // the close box: the loop ends, the window is not destroyed
  });
  QCOMPARE(session.Exec(), 0);

  QCOMPARE(chooserCallsBeforeOthers, 2);
  QCOMPARE(chooserCalls, 2);
  QCOMPARE(deepest, 1);
  QCOMPARE(window.SelectedRow(quorvane::PairPathsList), 0);
  QCOMPARE(session.commands().CurrentFolder(), quorvane::HomeFolder());
}

QTEST_MAIN(EventLoopTest)
#include "event_loop_test.moc"
