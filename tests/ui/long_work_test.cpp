// SPDX-License-Identifier: GPL-3.0-or-later
// Long work in the window, with the real window, commands and search: a scan or a deletion
// check is held at a known point through the progress object's test hook, while the test acts
// as a user would (clicks, Esc, the dialog's buttons, a close request) from the window's own
// event loop, which goes on while the work runs.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "commands.h"
#include "held_pass.h"
#include "long_work.h"
#include "main_window.h"
#include "test_tree.h"
#include "ui_session.h"

namespace quorvane {
namespace {

using testing::Exists;
using testing::HeldPass;
using testing::TempTree;

// Holds every pass from its first check for a stop until released.
ProgressHook HoldAt(HeldPass& hold) {
  return [&hold](ScanProgress& progress) { progress.checkpoint = hold.Checkpoint(); };
}

// Everything the user sees of the lists and the button, and where the commands stand.
struct Look {
  std::string currentFolder;
  QString caption;
  std::vector<std::vector<std::string>> rows;
  std::vector<int> selected;
  friend bool operator==(const Look&, const Look&) = default;
};

Look Now(const UiSession& s) {
  Look look{s.commands().CurrentFolder(), s.Caption(), {}, {}};
  for (const int list : {AllFilesList, SameContentList, PairPathsList}) {
    look.rows.push_back(s.Rows(list));
    look.selected.push_back(s.window().SelectedRow(list));
  }
  return look;
}

QWidget* ShownProgressDialog() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == QLatin1String("ProgressDialog") && widget->isVisible()) {
      return widget;
    }
  }
  return nullptr;
}

QString DialogText(QWidget* dialog) {
  return dialog->findChild<QLabel*>(QStringLiteral("ProgressText"))->text();
}

// Runs steps inside the event loop of the command that the next user action starts.
void DuringWork(std::function<void()> steps) {
  QTimer::singleShot(0, std::move(steps));
}

// Counts how often a progress dialog is shown.
class ShowCounter : public QObject {
 public:
  ShowCounter() { qApp->installEventFilter(this); }
  ~ShowCounter() override { qApp->removeEventFilter(this); }
  int shows = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched->objectName() == QLatin1String("ProgressDialog")) {
      ++shows;
    }
    return false;
  }
};

}  // namespace

class LongWorkTest : public QObject {
  Q_OBJECT

 private slots:
  void shortWorkShowsNoDialog();
  void cancelRestoresEverything_data();
  void cancelRestoresEverything();
  void inputDuringAScanDoesNothingAfterIt();
  void cancelledDeletionDeletesNothing();
  void f5ScansTheFolderAgain();
  void closeDuringWorkEndsTheLoop();
  // Last: leaves a worker behind for the rest of the process.
  void closeDuringStuckWorkEndsTheLoopAtOnce();
};

void LongWorkTest::shortWorkShowsNoDialog() {
  TempTree tree;
  const std::string pairFile = tree.File("a", "same");
  tree.File("b", "same");
  UiSession s;
  ShowCounter counter;
  s.Choose(Chosen(tree));
  QCOMPARE(s.window().RowCount(SameContentList), 1);
  s.ClickRow("SameContentList", 0);
  s.Press("DeleteButton");
  QCOMPARE(s.window().RowCount(SameContentList), 0);
  QCOMPARE(counter.shows, 0);
  QVERIFY(!LongWorkRunning());
}

void LongWorkTest::cancelRestoresEverything_data() {
  QTest::addColumn<int>("how");
  QTest::newRow("Abbrechen") << 0;
  QTest::newRow("Esc") << 1;
  QTest::newRow("close button of the dialog") << 2;
  QTest::newRow("Space on the focused Abbrechen") << 3;
}

void LongWorkTest::cancelRestoresEverything() {
  QFETCH(int, how);
  TempTree first;
  const std::string kept = first.File("one", "same bytes");
  const std::string doomed = first.File("two", "same bytes");
  first.File("other", "other bytes");
  TempTree second;
  second.File("x", "x");
  second.File("y", "x");

  UiSession s;
  s.Choose(Chosen(first));
  s.ClickRow("SameContentList", 0);
  s.ClickRow("PairPathsList", 1);
  const Look before = Now(s);
  QCOMPARE(before.rows[2].size(), std::size_t{2});

  HeldPass hold;
  s.commands().SetProgressHook(HoldAt(hold));
  bool stepsRan = false;
  qint64 dialogAfterMs = -1;
  QElapsedTimer clock;
  DuringWork([&] {
    // Before the dialog: a click on the pair, its other path and the delete button.
    s.ClickRow("SameContentList", 0);
    s.ClickRow("PairPathsList", 0);
    s.Press("DeleteButton");
    QTRY_VERIFY(ShownProgressDialog() != nullptr);
    dialogAfterMs = clock.elapsed();
    QWidget* dialog = ShownProgressDialog();
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Quorvane"));
    QVERIFY(DialogText(dialog).startsWith(QStringLiteral("Dateien werden gesucht …\n")));
    auto* cancel = dialog->findChild<QPushButton*>(QStringLiteral("CancelButton"));
    QCOMPARE(cancel->text(), QStringLiteral("Abbrechen"));
    // The dialog takes the focus, which it gives "Abbrechen", so that a screen reader names
    // the dialog and its button as it appears and one key cancels.
    QTRY_COMPARE(QApplication::focusWidget(), cancel);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(cancel);
    QCOMPARE(accessible->role(), QAccessible::Button);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Abbrechen"));
    QVERIFY(accessible->state().focused);
    QCOMPARE(QAccessible::queryAccessibleInterface(dialog)->role(), QAccessible::Dialog);
    QVERIFY(hold.Held());
    // With the dialog shown: the same clicks and a key on the main window.
    s.ClickRow("SameContentList", 0);
    s.ClickRow("PairPathsList", 0);
    s.Press("DeleteButton");
    QTest::keyClick(&s.window(), Qt::Key_F5);
    switch (how) {
      case 0:
        QTest::mouseClick(cancel, Qt::LeftButton);
        break;
      case 1:
        QTest::keyClick(dialog, Qt::Key_Escape);
        break;
      case 3:
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        break;
      default:
        QVERIFY(!dialog->close());  // stays until the work has stopped
        break;
    }
    QVERIFY(DialogText(dialog).startsWith(QStringLiteral("Wird abgebrochen")));
    hold.Release();
    stepsRan = true;
  });
  clock.start();
  s.Choose(Chosen(second));
  hold.Release();  // in case the steps failed half-way
  QVERIFY(stepsRan);
  QVERIFY2(dialogAfterMs >= 350, qPrintable(QString::number(dialogAfterMs)));

  QVERIFY(ShownProgressDialog() == nullptr);
  QVERIFY(before == Now(s));
  QTest::qWait(50);  // nothing queued acts afterwards either
  QVERIFY(before == Now(s));
  QVERIFY(Exists(kept) && Exists(doomed));
  QVERIFY(s.messages.empty());
  QCOMPARE(s.ChooserCalls(), 2);
}

void LongWorkTest::inputDuringAScanDoesNothingAfterIt() {
  // The fault this guards against: two clicks during a scan selected a pair of the new lists
  // and pressed the delete button once the scan was over.
  TempTree tree;
  const std::string first = tree.File("a", "same bytes");
  const std::string second = tree.File("b", "same bytes");
  UiSession s;
  HeldPass hold;
  s.commands().SetProgressHook(HoldAt(hold));
  DuringWork([&] {
    QTRY_VERIFY(hold.Held());
    s.ClickRow("SameContentList", 0);
    s.ClickRow("PairPathsList", 0);
    s.Press("DeleteButton");
    s.Press("ChooseFolderButton");
    hold.Release();
  });
  s.Choose(Chosen(tree));
  hold.Release();
  QCOMPARE(s.window().RowCount(SameContentList), 1);
  QTest::qWait(50);
  QCOMPARE(s.window().SelectedRow(SameContentList), -1);
  QCOMPARE(s.window().RowCount(PairPathsList), 0);
  QVERIFY(Exists(first) && Exists(second));
  QCOMPARE(s.ChooserCalls(), 1);
}

void LongWorkTest::cancelledDeletionDeletesNothing() {
  TempTree tree;
  const std::string first = tree.File("a", "same bytes");
  const std::string second = tree.File("b", "same bytes");
  UiSession s;
  s.Choose(Chosen(tree));
  s.ClickRow("SameContentList", 0);
  const Look before = Now(s);

  HeldPass hold;
  s.commands().SetProgressHook(HoldAt(hold));
  bool stepsRan = false;
  DuringWork([&] {
    QTRY_VERIFY(ShownProgressDialog() != nullptr);
    QWidget* dialog = ShownProgressDialog();
    QVERIFY(DialogText(dialog).startsWith(QStringLiteral("Die Dateien werden verglichen …")));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("CancelButton")),
                      Qt::LeftButton);
    hold.Release();
    stepsRan = true;
  });
  s.Press("DeleteButton");
  hold.Release();
  QVERIFY(stepsRan);
  QVERIFY(before == Now(s));
  QVERIFY(Exists(first) && Exists(second));
  QVERIFY(s.messages.empty());
}

void LongWorkTest::f5ScansTheFolderAgain() {
  TempTree tree;
  tree.File("a", "same bytes");
  tree.File("b", "other bytes");
  UiSession s;
  QVERIFY(QTest::qWaitForWindowActive(&s.window()));
  QVERIFY(s.window().ToolTip(ChooseFolderButton).contains(QStringLiteral("F5: ")));

  // Before the first scan there is nothing to scan again.
  const Look start = Now(s);
  QTest::keyClick(&s.window(), Qt::Key_F5);
  QVERIFY(start == Now(s));
  QCOMPARE(s.ChooserCalls(), 0);

  s.Choose(Chosen(tree));
  QCOMPARE(s.window().RowCount(AllFilesList), 2);
  QCOMPARE(s.window().RowCount(SameContentList), 0);
  tree.File("c", "same bytes");  // behind the program's back
  QTest::keyClick(&s.window(), Qt::Key_F5);
  QCOMPARE(s.window().RowCount(AllFilesList), 3);
  QCOMPARE(s.window().RowCount(SameContentList), 1);
  QCOMPARE(s.commands().CurrentFolder(), Chosen(tree));
  QCOMPARE(s.ChooserCalls(), 1);  // F5 asks for no folder

  // With the progress display of a scan, and cancelled like one.
  HeldPass hold;
  s.commands().SetProgressHook(HoldAt(hold));
  tree.File("d", "same bytes");
  const Look before = Now(s);
  bool stepsRan = false;
  DuringWork([&] {
    QTRY_VERIFY(ShownProgressDialog() != nullptr);
    QTest::keyClick(ShownProgressDialog(), Qt::Key_Escape);
    hold.Release();
    stepsRan = true;
  });
  QTest::keyClick(&s.window(), Qt::Key_F5);
  hold.Release();
  QVERIFY(stepsRan);
  QVERIFY(before == Now(s));
}

void LongWorkTest::closeDuringWorkEndsTheLoop() {
  TempTree tree;
  tree.File("a", "same bytes");
  UiSession s;
  HeldPass hold;
  s.commands().SetProgressHook(HoldAt(hold));
  s.answers.push_back(Chosen(tree));
  QTimer::singleShot(0, &s.window(), [&] {
    s.Press("ChooseFolderButton");  // returns once the work has ended
  });
  QTimer::singleShot(10, &s.window(), [&] {
    QTRY_VERIFY(ShownProgressDialog() != nullptr);
    QVERIFY(!s.window().close());  // the close box of the main window
    hold.Release();
  });
  const Look before = Now(s);
  QCOMPARE(s.Exec(), 0);
  hold.Release();
  QVERIFY(before == Now(s));
  QVERIFY(!LongWorkLeftBehind());
}

void LongWorkTest::closeDuringStuckWorkEndsTheLoopAtOnce() {
  TempTree tree;
  tree.File("a", "same bytes");
  UiSession s;
  HeldPass hold;
  s.commands().SetProgressHook(HoldAt(hold));
  s.answers.push_back(Chosen(tree));
  QTimer::singleShot(0, &s.window(), [&] { s.Press("ChooseFolderButton"); });
  QElapsedTimer clock;
  QTimer::singleShot(10, &s.window(), [&] {
    QTRY_VERIFY(hold.Held());
    clock.start();
    QVERIFY(!s.window().close());
  });
  QCOMPARE(s.Exec(), 0);
  QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
  QVERIFY(LongWorkLeftBehind());
  hold.Release();  // the worker ends on its own, with its own lists, and deletes its thread
  QTRY_VERIFY(hold.Left());
  QTest::qWait(200);
}

}  // namespace quorvane

QTEST_MAIN(quorvane::LongWorkTest)
#include "long_work_test.moc"
