// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard's way through each window, the main window and the clean-up view, on the real
// widgets: Tab walks the controls in reading order (top to bottom, left to right, as they lie on
// the screen), and no two controls of a window share an Alt key.
#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QTest>
#include <map>
#include <memory>

#include "clean_up_view.h"
#include "test_tree.h"
#include "ui_session.h"

using quorvane::testing::TempTree;

namespace quorvane {
namespace {

// The controls of window that Tab stops at, in the order of its focus chain from the window on,
// disabled ones included (Tab passes over those only while they are disabled).
QList<QWidget*> TabChain(QWidget* window) {
  QList<QWidget*> chain;
  for (QWidget* widget = window->nextInFocusChain(); widget != window;
       widget = widget->nextInFocusChain()) {
    if (widget->window() == window && (widget->focusPolicy() & Qt::TabFocus) &&
        widget->isVisibleTo(window) && !chain.contains(widget)) {
      chain << widget;
    }
  }
  return chain;
}

QStringList Names(const QList<QWidget*>& widgets) {
  QStringList names;
  for (const QWidget* widget : widgets) {
    names << widget->objectName();
  }
  return names;
}

// Whether after lies after before in reading order: below it, or beside it to its right.
bool ReadAfter(QWidget* window, QWidget* before, QWidget* after) {
  const QRect a(before->mapTo(window, QPoint()), before->size());
  const QRect b(after->mapTo(window, QPoint()), after->size());
  const bool below = b.top() > a.bottom();
  const bool besideRight = b.left() > a.right() && b.top() <= a.bottom() && a.top() <= b.bottom();
  return below || besideRight;
}

// Every Alt key of window's controls with the control's text: a label's with its buddy, a
// button's.
std::multimap<QString, QString> Mnemonics(QWidget* window) {
  std::multimap<QString, QString> keys;
  for (QWidget* widget : window->findChildren<QWidget*>()) {
    if (widget->window() != window) {
      continue;
    }
    QString text;
    if (auto* label = qobject_cast<QLabel*>(widget); label != nullptr && label->buddy()) {
      text = label->text();
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
      text = button->text();
    } else if (auto* box = qobject_cast<QGroupBox*>(widget)) {
      text = box->title();
    }
    const QKeySequence key = QKeySequence::mnemonic(text);
    if (!key.isEmpty()) {
      keys.emplace(key.toString(), text);
    }
  }
  return keys;
}

}  // namespace

class KeyboardOrderTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() {
    session_.reset();
    tree_.reset();
  }
  void tabFollowsTheLayout_data();
  void tabFollowsTheLayout();
  void noTwoControlsShareAnAltKey_data();
  void noTwoControlsShareAnAltKey();

 private:
  // The window of the row: the main window after a search, or the clean-up view on it with a
  // rule by folder, so that every control of the view is there.
  QWidget* Window(const QString& which);

  std::unique_ptr<TempTree> tree_;
  std::unique_ptr<UiSession> session_;
};

QWidget* KeyboardOrderTest::Window(const QString& which) {
  tree_ = std::make_unique<TempTree>();
  tree_->File("Bilder/a", "gleich");
  tree_->File("Sicherung/a", "gleich");
  session_ = std::make_unique<UiSession>();
  session_->Choose(Chosen(*tree_));
  if (which == QLatin1String("main window")) {
    return &session_->window();
  }
  session_->Press("CleanUpButton");
  CleanUpView* view = session_->session().cleanUpView();
  if (view == nullptr) {
    return nullptr;
  }
  KeepRule rule;
  rule.kind = KeepRule::Kind::kNotIn;
  rule.folders = {tree_->Path("Sicherung")};
  view->SetRule(rule);
  return view;
}

void KeyboardOrderTest::tabFollowsTheLayout_data() {
  QTest::addColumn<QString>("window");
  QTest::addColumn<QStringList>("order");
  QTest::newRow("main window") << "main window"
                               << QStringList{"ChooseFolderButton", "CleanUpButton",
                                              "AllFilesList",       "SameContentList",
                                              "PairPathsList",      "DeleteButton"};
  QTest::newRow("clean-up view") << "clean-up view"
                                 << QStringList{"FilterEdit",
                                                "SortChoice",
                                                "GroupsList",
                                                "FilesList",
                                                "FolderPairsList",
                                                "RemoveFirstSideButton",
                                                "RemoveSecondSideButton",
                                                "RuleChoice",
                                                "RuleFolderList",
                                                "AddRuleFolderButton",
                                                "RemoveRuleFolderButton",
                                                "EndingChoice",
                                                "ActButton",
                                                "UndoButton",
                                                "OpenReportButton",
                                                "SaveReportButton"};
}

// Tab walks every window's controls as they are read, from the window's first control to its
// last, and Tab itself goes that way.
void KeyboardOrderTest::tabFollowsTheLayout() {
  QFETCH(QString, window);
  QFETCH(QStringList, order);
  QWidget* shown = Window(window);
  QVERIFY(shown != nullptr);
  shown->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(shown));
  const QList<QWidget*> chain = TabChain(shown);
  QCOMPARE(Names(chain), order);
  for (qsizetype i = 1; i < chain.size(); ++i) {
    QVERIFY2(ReadAfter(shown, chain[i - 1], chain[i]),
             qPrintable(chain[i]->objectName() + QStringLiteral(" is not read after ") +
                        chain[i - 1]->objectName()));
  }
  // Tab presses go the same way over the controls that take the focus now.
  QList<QWidget*> enabled;
  for (QWidget* widget : chain) {
    if (widget->isEnabled()) {
      enabled << widget;
    }
  }
  enabled.first()->setFocus(Qt::TabFocusReason);
  QList<QWidget*> walked{QApplication::focusWidget()};
  for (qsizetype i = 1; i < enabled.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    walked << QApplication::focusWidget();
  }
  QCOMPARE(Names(walked), Names(enabled));
}

void KeyboardOrderTest::noTwoControlsShareAnAltKey_data() {
  QTest::addColumn<QString>("window");
  QTest::newRow("main window") << "main window";
  QTest::newRow("clean-up view") << "clean-up view";
}

void KeyboardOrderTest::noTwoControlsShareAnAltKey() {
  QFETCH(QString, window);
  QWidget* shown = Window(window);
  QVERIFY(shown != nullptr);
  const std::multimap<QString, QString> keys = Mnemonics(shown);
  for (auto key = keys.begin(); key != keys.end(); key = keys.upper_bound(key->first)) {
    QStringList texts;
    for (auto same = keys.lower_bound(key->first); same != keys.upper_bound(key->first); ++same) {
      texts << same->second;
    }
    QVERIFY2(texts.size() == 1,
             qPrintable(key->first + QStringLiteral(": ") + texts.join(QStringLiteral(", "))));
  }
}

}  // namespace quorvane

QTEST_MAIN(quorvane::KeyboardOrderTest)
#include "keyboard_order_test.moc"
