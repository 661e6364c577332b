// SPDX-License-Identifier: GPL-3.0-or-later
// The main window with real widgets, offscreen on a 1025 x 769 screen without window frames:
// geometry and captions, fixed size and placement, the font, the focus walk, and which actions
// raise control events (the user's) and which do not (the control operations).
#include <QAbstractItemModelTester>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <memory>

#include "caption_button.h"
#include "file_catalogue.h"
#include "list_sources.h"
#include "main_window.h"
#include "row_clicks.h"
#include "row_list_model.h"
#include "tool_tip_text.h"

using quorvane::MainWindow;

namespace {

// Looks the widget up by object name, at any depth below the window. An unknown name gives a null
// pointer, which most callers use unchecked, so a renamed control has to be renamed in the tests
// too.
QWidget* Find(MainWindow& window, const char* name) {
  return window.findChild<QWidget*>(QString::fromLatin1(name));
}

// The control number is the index into the name table, so only 2, 4 and 6 lead to a list. The
// table ends at 6; a higher number would read past it.
QAbstractItemView* List(MainWindow& window, int control) {
  static const char* const names[] = {nullptr,           nullptr, "AllFilesList", nullptr,
                                      "SameContentList", nullptr, "PairPathsList"};
  return window.findChild<QAbstractItemView*>(QString::fromLatin1(names[control]));
}

// Rows of the window's own, appended one by one as the program appends them.
void AppendRows(MainWindow& window, int control, const std::vector<std::string>& texts) {
  // Goes through AppendRow once per text, so the model announces each row separately. The test
  // with a million rows uses ShowSource instead.
  for (const std::string& text : texts) {
    window.AppendRow(control, text);
  }
}

using quorvane::testing::DoubleClickRow;
using quorvane::testing::RowCentre;

// Takes the first argument of each recorded signal, the control number, in the order of emission.
// Two events from list 4 give {4, 4}, so a test can check the sender and the count in one
// comparison.
QList<int> Controls(const QSignalSpy& spy) {
  QList<int> controls;
  for (const QList<QVariant>& event : spy) {
    controls.append(event.at(0).toInt());
  }
  return controls;
}

}  // namespace

// Qt Test runs the private slots as test functions. It calls init and cleanup around each of them,
// and around each data row, so no test sees rows, captions or focus left by another. A slot whose
// name ends in _data fills the table for the slot of the same name without that ending; the two
// names must stay in step.
class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void controlsHaveTheirGeometryKindAndCaption_data();
  void controlsHaveTheirGeometryKindAndCaption();
  void windowIsFixedTitledAndCentred();
  void allControlsShareOneRealProportionalFont();
  void backgroundIsTheDialogColour();
  void startsEmptyWithoutFocus();

  void tabWalksTheFocusableControls_data();
  void tabWalksTheFocusableControls();
  void tabInAListMovesOnWithoutTouchingIt();
  void clickGivesAControlTheFocus();

  void controlOperationsRaiseNoEvent();
  void rowOperationsKeepRowsAndSelection();
  void userActionsOnAListRaiseOneEventEach_data();
  void userActionsOnAListRaiseOneEventEach();
  void keyboardMovesRaiseOneEventPerChange();
  void aListNeverLosesItsSelectionToTheUser();
  void buttonKeys_data();
  void buttonKeys();
  void buttonClickRaisesItsEvent_data();
  void buttonClickRaisesItsEvent();
  void clicksOnLabelsAndBackgroundRaiseNothing();

  void longRowsAreCutNotScrolled();
  void verticalScrollBarAppearsWhenRowsDoNotFit();
  void rowBytesSurviveEvenWhenNotUtf8();
  void aMillionRowsAreShownInOneStep();
  void captionIsShownAsItStands();
  void closeRequestIsReportedAndWindowStays();

  void longFolderCaptionIsShortenedInItsMiddle();
  void listsAndButtonsHaveAccessibleNames();
  void pairPathsShowTheirEndsAndMarkTheKeptFile();
  void aLongNoticeKeepsItsStart_data();
  void aLongNoticeKeepsItsStart();

 private:
  std::unique_ptr<MainWindow> window_;
  // One tester for each list's model. They are declared after window_, so they are destroyed
  // before it even without cleanup.
  std::vector<std::unique_ptr<QAbstractItemModelTester>> testers_;
};

// Builds a new window and attaches the testers before it opens, so that changes made while opening
// are checked as well.
void MainWindowTest::init() {
  window_ = std::make_unique<MainWindow>();
  // Every change of a list's rows is checked against what its model announced.
  for (int control : {2, 4, 6}) {
    // In QtTest mode a broken model rule fails the running test instead of only being logged.
    testers_.push_back(std::make_unique<QAbstractItemModelTester>(
        List(*window_, control)->model(), QAbstractItemModelTester::FailureReportingMode::QtTest));
  }
  window_->Open();
  // The focus checks need an active window: until then QApplication::focusWidget() may be null,
  // and the tests that send keys to it would have no target.
  QVERIFY(QTest::qWaitForWindowActive(window_.get()));
}

// The testers go first, so that none is still watching a model while the window is taken apart.
void MainWindowTest::cleanup() {
  testers_.clear();
  window_.reset();
}

// Each row is named after the control's object name, which the test uses for its lookup. The
// rectangles fit together: the first column ends at 195 and the next begins at 200, leaving a gap
// of 5 pixels. The third list ends at 45 + 230 = 275, where the delete button starts. The lists'
// captions are empty and are not compared.
void MainWindowTest::controlsHaveTheirGeometryKindAndCaption_data() {
  QTest::addColumn<int>("number");
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QRect>("geometry");
  QTest::addColumn<QString>("caption");

  const QString button = QStringLiteral("QPushButton"), label = QStringLiteral("QLabel"),
                list = QStringLiteral("QAbstractItemView");
  QTest::newRow("ChooseFolderButton") << 0 << button << QRect(0, 0, 800, 24) << "Pfad wählen";
  QTest::newRow("AllFilesLabel") << 1 << label << QRect(0, 25, 195, 20) << "Alle Dateien";
  QTest::newRow("AllFilesList") << 2 << list << QRect(0, 45, 195, 255) << QString();
  QTest::newRow("SameContentLabel")
      << 3 << label << QRect(200, 25, 195, 20) << "Dateien mit gleichem Inhalt";
  QTest::newRow("SameContentList") << 4 << list << QRect(200, 45, 195, 255) << QString();
  QTest::newRow("DuplicatesLabel") << 5 << label << QRect(400, 25, 298, 20) << "Doppelte Dateien";
  QTest::newRow("PairPathsList") << 6 << list << QRect(400, 45, 398, 230) << QString();
  QTest::newRow("DeleteButton") << 7 << button << QRect(400, 275, 398, 20)
                                << "Lösche doppelte Datei";
  // Shares the heading row of the third column: the label ends at 400 + 298 = 698, and the button
  // runs from 700 to 798, the same right edge as the list below it.
  QTest::newRow("CleanUpButton") << 8 << button << QRect(700, 25, 98, 20) << "Aufräumen…";
}

void MainWindowTest::controlsHaveTheirGeometryKindAndCaption() {
  QFETCH(int, number);
  QFETCH(QString, kind);
  QFETCH(QRect, geometry);
  QFETCH(QString, caption);

  // The tag of the current data row doubles as the object name, so renaming a row breaks the
  // lookup.
  QWidget* control = Find(*window_, QTest::currentDataTag());
  QVERIFY(control != nullptr);
  QCOMPARE(control->parentWidget(), window_.get());
  // Compares class names along the inheritance chain, so a subclass such as CaptionButton still
  // counts as a QPushButton.
  QVERIFY(control->inherits(kind.toLatin1().constData()));
  QCOMPARE(control->geometry(), geometry);
  QVERIFY(control->isVisible());
  QVERIFY(control->isEnabled());
  // Branches on the actual type of the widget. A button must show the same text that Caption()
  // returns, a label is checked by its text alone, and a list has no caption but must start
  // without rows.
  if (auto* button = qobject_cast<QPushButton*>(control)) {
    QCOMPARE(button->text(), caption);
    QCOMPARE(window_->Caption(number), caption);
  } else if (auto* label = qobject_cast<QLabel*>(control)) {
    QCOMPARE(label->text(), caption);
  } else {
    QCOMPARE(window_->RowCount(number), 0);
  }
}

void MainWindowTest::windowIsFixedTitledAndCentred() {
  QCOMPARE(window_->windowTitle(), QStringLiteral("Quorvane"));
  QCOMPARE(window_->size(), QSize(800, 300));
  QCOMPARE(window_->minimumSize(), QSize(800, 300));
  QCOMPARE(window_->maximumSize(), QSize(800, 300));
  // With minimum and maximum size equal, even a resize from code is cut back to 800 x 300.
  window_->resize(900, 400);
  QCOMPARE(window_->size(), QSize(800, 300));

  const Qt::WindowFlags flags = window_->windowFlags();
  QVERIFY(flags & Qt::WindowTitleHint);
  QVERIFY(flags & Qt::WindowSystemMenuHint);
  QVERIFY(flags & Qt::WindowCloseButtonHint);
  // This hint switches off the platform's default title bar buttons, so that just the ones asked
  // for by name appear; minimize and maximize stay away.
  QVERIFY(flags & Qt::CustomizeWindowHint);
  QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
  QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));

  // 1025 / 2 - 800 / 2 = 112 and 769 / 2 - 300 / 2 = 234: each half rounds down on its own.
  QCOMPARE(QGuiApplication::primaryScreen()->geometry().size(), QSize(1025, 769));
  // Frame and content are expected at the same point because there is no frame here. With a real
  // title bar the two would differ.
  QCOMPARE(window_->frameGeometry().topLeft(), QPoint(112, 234));
  QCOMPARE(window_->geometry().topLeft(), QPoint(112, 234));
}

void MainWindowTest::allControlsShareOneRealProportionalFont() {
  const QFont font = MainWindow::ControlFont();
  const QFontInfo info(font);
  // Without an installed font Qt draws boxes and says nothing; the face must really exist.
  QVERIFY2(QFontDatabase::families().contains(info.family()), qPrintable(info.family()));
  QVERIFY(!info.fixedPitch());
  const QFontMetrics metrics(font);
  // The captions are German; a font without these letters would have them drawn from another face
  // or as boxes.
  QVERIFY(metrics.inFontUcs4(U'ä'));
  QVERIFY(metrics.inFontUcs4(U'ö'));
  // Measures the glyphs as well as asking the font for its pitch: in a fixed-pitch face four i
  // would be as wide as four M.
  QVERIFY(metrics.horizontalAdvance(QStringLiteral("iiii")) <
          metrics.horizontalAdvance(QStringLiteral("MMMM")));
  QVERIFY(metrics.height() <= 20);  // a caption fits the 20-pixel labels and button

  // Direct children only, which leaves out the viewports and scroll bars inside the lists. What
  // remains are the nine controls numbered 0 to 8.
  const QList<QWidget*> controls =
      window_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
  QCOMPARE(controls.size(), 9);
  for (QWidget* control : controls) {
    QCOMPARE(control->font(), font);
    QCOMPARE(QFontInfo(control->font()).family(), info.family());
  }
}

void MainWindowTest::backgroundIsTheDialogColour() {
  const QColor dialog = QApplication::palette().color(QPalette::Window);
  QVERIFY(window_->autoFillBackground());
  QCOMPARE(window_->palette().color(QPalette::Window), dialog);
  // The gaps between the columns show the bare background.
  const QImage image = window_->grab().toImage();
  // x = 197 lies in the gap between the first column, which ends at 195, and the second, which
  // starts at 200. The next point, y = 298, lies below the delete button, which ends at 275 + 20 =
  // 295. Moving a control may mean moving these points.
  QCOMPARE(image.pixelColor(197, 150), dialog);
  QCOMPARE(image.pixelColor(600, 298), dialog);
}

void MainWindowTest::startsEmptyWithoutFocus() {
  for (int control : {2, 4, 6}) {
    QCOMPARE(window_->RowCount(control), 0);
    QCOMPARE(window_->SelectedRow(control), -1);
  }
  // Searches at every depth, so a viewport or scroll bar inside a list that took the focus would
  // be found too.
  const QList<QWidget*> controls = window_->findChildren<QWidget*>();
  for (QWidget* control : controls) {
    QVERIFY2(!control->hasFocus(), qPrintable(control->objectName()));
  }
  // The focus rests on the window itself. The Tab walk starts from here, and its first expected
  // stop depends on it.
  QCOMPARE(QApplication::focusWidget(), window_.get());
}

// There are six stops, the three buttons and the three lists; labels are passed over. The order is
// not that of the control numbers: the clean-up button, number 8, comes second. Both tables list
// eight steps, so the seventh is back at the first stop.
void MainWindowTest::tabWalksTheFocusableControls_data() {
  QTest::addColumn<bool>("backward");
  QTest::addColumn<QStringList>("expected");
  // From start-up, one more step than there are stops, so the wrap-around is walked too.
  QTest::newRow("Tab") << false
                       << QStringList{"ChooseFolderButton", "CleanUpButton", "AllFilesList",
                                      "SameContentList",    "PairPathsList", "DeleteButton",
                                      "ChooseFolderButton", "CleanUpButton"};
  QTest::newRow("Shift+Tab") << true
                             << QStringList{"DeleteButton", "PairPathsList", "SameContentList",
                                            "AllFilesList", "CleanUpButton", "ChooseFolderButton",
                                            "DeleteButton", "PairPathsList"};
}

void MainWindowTest::tabWalksTheFocusableControls() {
  QFETCH(bool, backward);
  QFETCH(QStringList, expected);
  QSignalSpy events(window_.get(), &MainWindow::ControlEvent);
  for (const QString& name : expected) {
    // Read again on each step, so the key goes to whatever the previous step focused. On the first
    // step that is the window itself.
    QWidget* target = QApplication::focusWidget();
    if (backward) {
      // Qt reports Shift+Tab as a key of its own, Key_Backtab, with the Shift modifier still set.
      QTest::keyClick(target, Qt::Key_Backtab, Qt::ShiftModifier);
    } else {
      QTest::keyClick(target, Qt::Key_Tab);
    }
    QVERIFY(QApplication::focusWidget() != nullptr);
    QCOMPARE(QApplication::focusWidget()->objectName(), name);
  }
  // Walking through the lists and buttons is not an action on them, so no control event may come
  // out of it.
  QCOMPARE(events.size(), 0);
}

// An item view can use Tab to move between its own rows. Here it has to leave the list instead:
// from list 4 forward to PairPathsList, backward to AllFilesList, with row 1 still selected after
// both.
void MainWindowTest::tabInAListMovesOnWithoutTouchingIt() {
  AppendRows(*window_, 4, {"a", "b", "c"});
  window_->SelectRow(4, 1);
  QAbstractItemView* list = List(*window_, 4);
  list->setFocus(Qt::MouseFocusReason);
  QVERIFY(list->hasFocus());
  QSignalSpy events(window_.get(), &MainWindow::ControlEvent);

  QTest::keyClick(list, Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("PairPathsList"));
  list->setFocus(Qt::MouseFocusReason);
  QTest::keyClick(list, Qt::Key_Backtab, Qt::ShiftModifier);
  QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("AllFilesList"));

  QCOMPARE(window_->SelectedRow(4), 1);
  QCOMPARE(events.size(), 0);
}

void MainWindowTest::clickGivesAControlTheFocus() {
  window_->AppendRow(6, "/a/b");
  QAbstractItemView* list = List(*window_, 6);
  // A view takes mouse input through its viewport, so the click and its position refer to that,
  // while the focus must end up on the list.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, RowCentre(list, 0));
  QCOMPARE(QApplication::focusWidget(), list);
  auto* button = Find(*window_, "DeleteButton");
  QTest::mouseClick(button, Qt::LeftButton);
  QCOMPARE(QApplication::focusWidget(), button);
  // Tab goes on from wherever the click left the focus.
  QTest::keyClick(button, Qt::Key_Tab);
  // The delete button is the last stop, so the next Tab wraps round to the first.
  QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("ChooseFolderButton"));
}

// The program fills and selects rows itself while it reacts to events. If these calls raised
// events as well, its own updates would come back to it as user input.
void MainWindowTest::controlOperationsRaiseNoEvent() {
  QSignalSpy events(window_.get(), &MainWindow::ControlEvent);
  QSignalSpy closes(window_.get(), &MainWindow::CloseEvent);
  for (int control : {2, 4, 6}) {
    window_->AppendRow(control, "first");
    AppendRows(*window_, control, {"second", "third", "fourth"});
    window_->SelectRow(control, 0);
    window_->SelectRow(control, 2);
    window_->SelectRow(control, 1);
    // Clears the list while row 1 is selected, so losing a selection this way is covered too. The
    // row added afterwards shows that the list still works quietly once emptied.
    window_->ClearRows(control);
    window_->AppendRow(control, "again");
    window_->SelectRow(control, 0);
  }
  window_->SetCaption(0, QStringLiteral("Pfad wählen... (/tmp/)"));
  window_->SetCaption(7, QStringLiteral("x"));
  // Lets anything queued run before counting, so that an event raised late would be caught.
  QApplication::processEvents();
  QCOMPARE(events.size(), 0);
  QCOMPARE(closes.size(), 0);
}

void MainWindowTest::rowOperationsKeepRowsAndSelection() {
  const int list = quorvane::SameContentList;
  AppendRows(*window_, list, {"r0", "r1", "r2", "r3"});
  QCOMPARE(window_->RowCount(list), 4);
  QCOMPARE(window_->SelectedRow(list), -1);  // appending selects nothing

  window_->SelectRow(list, 2);
  QCOMPARE(window_->SelectedRow(list), 2);
  window_->AppendRow(list, "r4");
  QCOMPARE(window_->SelectedRow(list), 2);  // nor does it move the selection
  QCOMPARE(window_->RowText(list, 4), std::string("r4"));

  window_->SelectRow(list, 0);
  // Row 0 is selected at this point, so the clearing has to drop the selection along with the
  // rows.
  window_->ClearRows(list);
  QCOMPARE(window_->RowCount(list), 0);
  QCOMPARE(window_->SelectedRow(list), -1);

  // A non-list control has no rows.
  QCOMPARE(window_->RowCount(quorvane::ChooseFolderButton), 0);
  QCOMPARE(window_->SelectedRow(quorvane::AllFilesLabel), -1);
}

// A left click counts even when the row is already selected: the event stands for the click, not
// for a change. A double-click is expected to give two events. A right click and a click below the
// rows give none and leave row 1 selected.
void MainWindowTest::userActionsOnAListRaiseOneEventEach_data() {
  QTest::addColumn<int>("control");
  QTest::addColumn<QString>("action");
  QTest::addColumn<int>("expectedEvents");
  QTest::addColumn<int>("expectedSelection");

  for (int control : {2, 4, 6}) {
    const QByteArray name = QByteArray::number(control);
    // Row 1 is selected through SelectRow before each action.
    QTest::newRow(name + " click on another row") << control << "click row 2" << 1 << 2;
    QTest::newRow(name + " click on the selected row") << control << "click row 1" << 1 << 1;
    QTest::newRow(name + " double-click") << control << "double-click row 0" << 2 << 0;
    QTest::newRow(name + " keyboard down") << control << "key down" << 1 << 2;
    QTest::newRow(name + " keyboard home") << control << "key home" << 1 << 0;
    QTest::newRow(name + " right click") << control << "right-click row 2" << 0 << 1;
    QTest::newRow(name + " click below the rows") << control << "click empty" << 0 << 1;
  }
}

void MainWindowTest::userActionsOnAListRaiseOneEventEach() {
  QFETCH(int, control);
  QFETCH(QString, action);
  QFETCH(int, expectedEvents);
  QFETCH(int, expectedSelection);

  AppendRows(*window_, control, {"zero", "one", "two"});
  // Selected before the spy is created, so the recorded events come from the user action alone.
  window_->SelectRow(control, 1);
  QAbstractItemView* list = List(*window_, control);
  list->setFocus(Qt::OtherFocusReason);
  QSignalSpy events(window_.get(), &MainWindow::ControlEvent);

  if (action.startsWith(QLatin1String("click row "))) {
    // The row number is the last character of the action text, so the tables can name rows 0 to 9
    // only.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      RowCentre(list, action.back().digitValue()));
  } else if (action.startsWith(QLatin1String("double-click row "))) {
    DoubleClickRow(list, action.back().digitValue());
  } else if (action.startsWith(QLatin1String("right-click row "))) {
    QTest::mouseClick(list->viewport(), Qt::RightButton, {},
                      RowCentre(list, action.back().digitValue()));
  } else if (action == QLatin1String("click empty")) {
    // Five pixels above the bottom edge of the viewport, which is well below the three short rows.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      QPoint(10, list->viewport()->height() - 5));
  } else if (action == QLatin1String("key down")) {
    QTest::keyClick(list, Qt::Key_Down);
  } else if (action == QLatin1String("key home")) {
    QTest::keyClick(list, Qt::Key_Home);
  }

  QCOMPARE(events.size(), expectedEvents);
  // Builds a list of that many copies of the control number: a double-click on list 4 must give
  // {4, 4}, a right click an empty list.
  QCOMPARE(Controls(events), QList<int>(expectedEvents, control));
  QCOMPARE(window_->SelectedRow(control), expectedSelection);
}

// Seven keys, three events: Down selects row 0, End row 3 and G row 2, "gamma". Down on the last
// row, Return and Escape change nothing and raise nothing. Unlike a click, a key press counts only
// when the selection moves.
void MainWindowTest::keyboardMovesRaiseOneEventPerChange() {
  AppendRows(*window_, 2, {"alpha", "beta", "gamma", "delta"});
  QAbstractItemView* list = List(*window_, 2);
  list->setFocus(Qt::TabFocusReason);
  QSignalSpy events(window_.get(), &MainWindow::ControlEvent);

  QTest::keyClick(list, Qt::Key_Down);  // from no selection to the first row
  QCOMPARE(window_->SelectedRow(2), 0);
  QTest::keyClick(list, Qt::Key_End);
  QCOMPARE(window_->SelectedRow(2), 3);
  QTest::keyClick(list, Qt::Key_Down);  // already at the end: nothing moves
  QTest::keyClick(list, Qt::Key_G);     // the first letter of a row
  QCOMPARE(window_->SelectedRow(2), 2);
  QTest::keyClick(list, Qt::Key_Return);
  QTest::keyClick(list, Qt::Key_Escape);
  QCOMPARE(events.size(), 3);
  QCOMPARE(window_->SelectedRow(2), 2);
}

// In a Qt view that selects single rows, Ctrl with a click or with Space can take the selection
// away again. These lists must keep theirs, since with no row selected SelectedRow would turn to
// -1.
void MainWindowTest::aListNeverLosesItsSelectionToTheUser() {
  AppendRows(*window_, 4, {"zero", "one"});
  window_->SelectRow(4, 0);
  QAbstractItemView* list = List(*window_, 4);
  QSignalSpy events(window_.get(), &MainWindow::ControlEvent);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, RowCentre(list, 0));
  QCOMPARE(window_->SelectedRow(4), 0);
  QTest::keyClick(list, Qt::Key_Space, Qt::ControlModifier);
  QCOMPARE(window_->SelectedRow(4), 0);
  QCOMPARE(events.size(), 1);  // the click; the keystroke changed nothing
}

// Space is the one key here that presses a button. Return and Enter do nothing, although the
// button has the focus, and Escape must neither press it nor close the window.
void MainWindowTest::buttonKeys_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("expectedEvents");
  for (const char* button : {"ChooseFolderButton", "DeleteButton", "CleanUpButton"}) {
    const QByteArray name(button);
    // The key travels through the table as an int, the type of its column, and is turned back into
    // a Qt::Key in the test.
    QTest::newRow(name + " Space") << button << int(Qt::Key_Space) << 1;
    QTest::newRow(name + " Return") << button << int(Qt::Key_Return) << 0;
    QTest::newRow(name + " Enter") << button << int(Qt::Key_Enter) << 0;
    QTest::newRow(name + " Escape") << button << int(Qt::Key_Escape) << 0;
  }
}

void MainWindowTest::buttonKeys() {
  QFETCH(QString, button);
  QFETCH(int, key);
  QFETCH(int, expectedEvents);
  QWidget* control = Find(*window_, button.toLatin1().constData());
  control->setFocus(Qt::TabFocusReason);
  QSignalSpy events(window_.get(), &MainWindow::ControlEvent);
  QTest::keyClick(control, Qt::Key(key));
  QCOMPARE(events.size(), expectedEvents);
  QVERIFY(window_->isVisible());
}

void MainWindowTest::buttonClickRaisesItsEvent_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<int>("control");
  QTest::newRow("ChooseFolderButton") << "ChooseFolderButton" << 0;
  QTest::newRow("DeleteButton") << "DeleteButton" << 7;
  QTest::newRow("CleanUpButton") << "CleanUpButton" << 8;
}

void MainWindowTest::buttonClickRaisesItsEvent() {
  QFETCH(QString, button);
  QFETCH(int, control);
  QWidget* widget = Find(*window_, button.toLatin1().constData());
  QSignalSpy events(window_.get(), &MainWindow::ControlEvent);
  QTest::mouseClick(widget, Qt::LeftButton);
  QCOMPARE(Controls(events), QList<int>{control});
  // Pressed on the button but released elsewhere is no click.
  QTest::mousePress(widget, Qt::LeftButton);
  // The point lies 20 pixels above and to the left of the button. The count therefore stays at 1,
  // the event of the full click before.
  QTest::mouseRelease(widget, Qt::LeftButton, {}, QPoint(-20, -20));
  QCOMPARE(events.size(), 1);
}

void MainWindowTest::clicksOnLabelsAndBackgroundRaiseNothing() {
  QSignalSpy events(window_.get(), &MainWindow::ControlEvent);
  for (const char* name : {"AllFilesLabel", "SameContentLabel", "DuplicatesLabel"}) {
    QWidget* label = Find(*window_, name);
    QTest::mouseClick(label, Qt::LeftButton);
    QTest::mouseDClick(label, Qt::LeftButton);
  }
  QTest::mouseClick(window_.get(), Qt::LeftButton, {}, QPoint(197, 150));
  // The bottom right pixel of the 800 x 300 window, just outside the third column, which ends at x
  // = 798.
  QTest::mouseClick(window_.get(), Qt::LeftButton, {}, QPoint(799, 299));
  QCOMPARE(events.size(), 0);
  // Clicks on labels or bare background do not move the focus either; it is still where it was at
  // start-up.
  QCOMPARE(QApplication::focusWidget(), window_.get());
}

void MainWindowTest::longRowsAreCutNotScrolled() {
  // 405 characters, far wider than the 195 pixels of the list.
  const std::string longRow = "/" + std::string(400, 'x') + "/end";
  AppendRows(*window_, 2, {"short", longRow});
  QAbstractItemView* list = List(*window_, 2);
  window_->SelectRow(2, 1);
  list->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(list, Qt::Key_End);
  QApplication::processEvents();
  QVERIFY(!list->horizontalScrollBar()->isVisible());
  // A hidden scroll bar could still be moved by keys or code. A maximum of 0 leaves it no range at
  // all, so the row stays at its left edge even after being selected and after End.
  QCOMPARE(list->horizontalScrollBar()->maximum(), 0);
  QCOMPARE(list->horizontalScrollBar()->value(), 0);
  QCOMPARE(list->height(), 255);
  QCOMPARE(list->textElideMode(), Qt::ElideNone);
}

void MainWindowTest::verticalScrollBarAppearsWhenRowsDoNotFit() {
  QAbstractItemView* list = List(*window_, 6);
  AppendRows(*window_, 6, {"a", "b"});
  QApplication::processEvents();
  QVERIFY(!list->verticalScrollBar()->isVisible());
  std::vector<std::string> many;
  // With the two rows already there the list has 102, so the last index is 101, the one selected
  // below.
  for (int i = 0; i < 100; ++i) {
    many.push_back("row " + std::to_string(i));
  }
  AppendRows(*window_, 6, std::move(many));
  QApplication::processEvents();
  QVERIFY(list->verticalScrollBar()->isVisible());
  QCOMPARE(list->height(), 230);  // the control is not shortened to whole rows

  // SelectRow scrolls the row into view.
  window_->SelectRow(6, 101);
  QApplication::processEvents();
  // visualRect gives the row's place relative to the viewport. A row that was not scrolled into
  // view would lie outside and not intersect.
  QVERIFY(list->viewport()->rect().intersects(list->visualRect(list->model()->index(101, 0))));
}

// Rows are file names as the system holds them, any bytes at all. RowText must return exactly
// those bytes, because a text converted for display and back could name another file or none.
void MainWindowTest::rowBytesSurviveEvenWhenNotUtf8() {
  const std::string latin1 = "caf\xe9.txt";  // not valid UTF-8
  const std::string utf8 =
      "Gr\xc3\xbc\xc3\x9f"
      "e.txt";  // "Grüße.txt"
  // Five bytes: a, 01, b, ff, fe. The literal is split because b is itself a hex digit and would
  // be taken into the escape before it; the same goes for the e after \x9f above.
  const std::string control = std::string(
      "a\x01"
      "b\xff\xfe",
      5);
  window_->AppendRow(2, latin1);
  AppendRows(*window_, 2, {utf8, control});
  QCOMPARE(window_->RowText(2, 0), latin1);
  QCOMPARE(window_->RowText(2, 1), utf8);
  QCOMPARE(window_->RowText(2, 2), control);
  // Index 3 is one past the last row and gives an empty string.
  QCOMPARE(window_->RowText(2, 3), std::string());

  QAbstractItemView* list = List(*window_, 2);
  QCOMPARE(list->model()->index(1, 0).data().toString(), QStringLiteral("Grüße.txt"));
  // How the invalid byte is shown is left open; what counts is that the readable text on both
  // sides of it remains.
  const QString shown = list->model()->index(0, 0).data().toString();
  QVERIFY(shown.startsWith(QLatin1String("caf")));
  QVERIFY(shown.endsWith(QLatin1String(".txt")));
}

void MainWindowTest::aMillionRowsAreShownInOneStep() {
  // As a search fills the list: a view of the catalogue's records, taken in one step.
  quorvane::FileCatalogue catalogue;
  catalogue.reserve(1000000);
  for (int i = 0; i < 1000000; ++i) {
    const std::string name = "file-" + std::to_string(i);
    QVERIFY(catalogue.InsertAfterCurrent(quorvane::FileRecord{
        1, quorvane::FolderText("/folder"), quorvane::NameText(name), {}, false}));
  }
  quorvane::AllFilesRows rows(catalogue);
  QAbstractItemView* list = List(*window_, 2);
  // The model may announce the new source as inserted rows or as a reset. The sum of both must be
  // 1, so either way is accepted, but not one notice per row.
  QSignalSpy inserted(list->model(), &QAbstractItemModel::rowsInserted);
  QSignalSpy reset(list->model(), &QAbstractItemModel::modelReset);
  // The list is handed the address of a local object that reads from a local catalogue. ClearRows
  // at the end of the test runs while both still exist; the window itself outlives them until
  // cleanup.
  window_->Rows(2)->ShowSource(&rows);
  QCOMPARE(inserted.size() + reset.size(), 1);
  QCOMPARE(window_->RowCount(2), 1000000);
  window_->SelectRow(2, 999999);
  QApplication::processEvents();
  QCOMPARE(window_->SelectedRow(2), 999999);
  QCOMPARE(window_->RowText(2, 999999), std::string("file-999999"));
  window_->ClearRows(2);
  QCOMPARE(window_->RowCount(2), 0);
}

// In a button's text Qt takes a single & as the mark of a shortcut letter and does not draw it. It
// is doubled for the widget, while Caption() gives back the text as it was set, so a folder name
// with & stays correct in both places.
void MainWindowTest::captionIsShownAsItStands() {
  auto* button = qobject_cast<QPushButton*>(Find(*window_, "ChooseFolderButton"));
  const QString caption = QStringLiteral("Pfad wählen... (/home/a&b/)");
  window_->SetCaption(0, caption);
  QCOMPARE(window_->Caption(0), caption);
  QCOMPARE(button->text(), QStringLiteral("Pfad wählen... (/home/a&&b/)"));  // no mnemonic
  QCOMPARE(button->geometry(), QRect(0, 0, 800, 24));
  window_->SetCaption(2, caption);  // not a button: nothing
  QCOMPARE(window_->Caption(2), QString());
}

// QWidget::close returns false when the close event is refused. The window reports the wish
// through CloseEvent and stays open; whoever listens decides what follows.
void MainWindowTest::closeRequestIsReportedAndWindowStays() {
  QSignalSpy closes(window_.get(), &MainWindow::CloseEvent);
  QSignalSpy events(window_.get(), &MainWindow::ControlEvent);
  QVERIFY(!window_->close());
  QCOMPARE(closes.size(), 1);
  QCOMPARE(events.size(), 0);
  QVERIFY(window_->isVisible());
}

void MainWindowTest::longFolderCaptionIsShortenedInItsMiddle() {
  auto* button = qobject_cast<quorvane::CaptionButton*>(Find(*window_, "ChooseFolderButton"));
  QVERIFY(button != nullptr);
  const QString start = QStringLiteral("/home/anna/Projekte-") + QString(150, QLatin1Char('a'));
  const QString end = QString(150, QLatin1Char('z')) + QStringLiteral("/Fotos & Filme/");
  // Well over 300 characters for a button of 800 pixels. The two ends differ, so the checks can
  // tell that the start and the end both survive and the cut lies between them.
  const QString caption = QStringLiteral("Pfad wählen... (") + start + end + QStringLiteral(")");
  window_->SetCaption(0, caption);
  // What the commands set and read stays whole; only the drawing is shortened.
  QCOMPARE(window_->Caption(0), caption);
  const QString shown = button->ShownCaption();
  QVERIFY2(shown.startsWith(QStringLiteral("Pfad wählen... (/home/anna/Projekte-")),
           qPrintable(shown));
  QVERIFY2(shown.endsWith(QStringLiteral("zz/Fotos & Filme/)")), qPrintable(shown));
  // 0x2026 is the character "…", which stands where the middle was taken out.
  QVERIFY(shown.contains(QChar(0x2026)));
  QVERIFY(button->fontMetrics().horizontalAdvance(shown) < button->width());
  // A caption that fits is drawn as it stands.
  window_->SetCaption(0, QStringLiteral("Pfad wählen... (/tmp/)"));
  QCOMPARE(button->ShownCaption(), QStringLiteral("Pfad wählen... (/tmp/)"));
}

void MainWindowTest::listsAndButtonsHaveAccessibleNames() {
  const auto name = [this](const char* control) {
    QAccessibleInterface* accessible =
        QAccessible::queryAccessibleInterface(Find(*window_, control));
    // An object without an accessible interface gives an empty name, so the comparison fails with
    // a message instead of crashing.
    return accessible ? accessible->text(QAccessible::Name) : QString();
  };
  // A list has no text of its own for a screen reader, so each bears the caption of the label
  // above it.
  QCOMPARE(name("AllFilesList"), QStringLiteral("Alle Dateien"));
  QCOMPARE(name("SameContentList"), QStringLiteral("Dateien mit gleichem Inhalt"));
  QCOMPARE(name("PairPathsList"), QStringLiteral("Doppelte Dateien"));
  QCOMPARE(name("ChooseFolderButton"), QStringLiteral("Pfad wählen"));
  QCOMPARE(name("DeleteButton"), QStringLiteral("Lösche doppelte Datei"));
  // The accessible name follows the caption when it changes, and with a single &, not the doubled
  // one of the button's text.
  window_->SetCaption(0, QStringLiteral("Pfad wählen... (/home/a&b/)"));
  QCOMPARE(name("ChooseFolderButton"), QStringLiteral("Pfad wählen... (/home/a&b/)"));
}

// The end of a path tells two copies apart, so this list cuts the middle out, unlike list 2, which
// does not elide at all.
void MainWindowTest::pairPathsShowTheirEndsAndMarkTheKeptFile() {
  // Two paths alike but for their last characters, far beyond the list's width.
  const std::string folder = "/" + std::string(300, 'f') + "/";
  AppendRows(*window_, 6, {folder + "erste-Kopie.txt", folder + "zweite-Kopie.txt"});
  QAbstractItemView* list = List(*window_, 6);
  QCOMPARE(list->textElideMode(), Qt::ElideMiddle);
  QApplication::processEvents();
  const QImage unmarked = list->viewport()->grab().toImage();
  // Copies the right half of a row from the picture of the viewport. The left halves show the same
  // folder text; a difference on the right means that the ends of the paths are visible.
  const auto rightHalf = [list](const QImage& image, int row) {
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    return image.copy(rect.adjusted(rect.width() / 2, 0, 0, 0));
  };
  QVERIFY(rightHalf(unmarked, 0) != rightHalf(unmarked, 1));  // the file names show

  // The marked row gets a mark at its left; the other row none; the texts stay the same.
  window_->SelectRow(6, 0);
  QApplication::processEvents();
  const QImage marked = list->viewport()->grab().toImage();
  // Counts clearly green pixels in a square at the left of the row, as wide as the row is high.
  // Green must exceed both red and blue by more than 40, so white, grey and black, whose channels
  // are equal, do not count.
  const auto greenPixels = [list](const QImage& image, int row) {
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    int green = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
      for (int x = rect.left(); x < rect.left() + rect.height(); ++x) {
        const QRgb pixel = image.pixel(x, y);
        green += qGreen(pixel) > qRed(pixel) + 40 && qGreen(pixel) > qBlue(pixel) + 40;
      }
    }
    return green;
  };
  QVERIFY(greenPixels(marked, 0) > 4);
  QCOMPARE(greenPixels(marked, 1), 0);
  QCOMPARE(window_->RowText(6, 0), folder + "erste-Kopie.txt");
}

// The notices strain the line in different ways: a sentence too long for one line with figures
// below it, about 345 characters without a line break, a path of over 200 characters with no space
// to wrap at, and six short lines.
void MainWindowTest::aLongNoticeKeepsItsStart_data() {
  QTest::addColumn<QString>("notice");
  const QString figures = QStringLiteral(
      "504 Dateien, 204 Paare gleichen Inhalts; die zusätzlichen Kopien belegen 9,7 MiB.");
  QTest::newRow("a refusal above the figures")
      << QStringLiteral(
             "Nichts gelöscht: Die beiden Pfade gehören zu einer früheren Suche. "
             "Zuerst ein Paar dieser Suche unter „Dateien mit gleichem Inhalt“ "
             "wählen.\n") +
             figures;
  QTest::newRow("one long line")
      << QStringLiteral("Nichts gelöscht: ") +
             QStringLiteral("Dies ist ein Satz, der nicht enden will. ").repeated(8);
  QTest::newRow("a long path above the figures") << QStringLiteral("Datei gelöscht: /") +
                                                        QString(200, QLatin1Char('p')) +
                                                        QStringLiteral("/Ende.jpg\n") + figures;
  QTest::newRow("many lines") << QStringLiteral("Erste Zeile\nZweite\nDritte\nVierte\nFünfte\n") +
                                     figures;
}

// The foot line shows a notice from its start, whatever its length: what does not fit is cut at
// its end, inside the line's room, and the whole notice is its tooltip and its accessible name.
void MainWindowTest::aLongNoticeKeepsItsStart() {
  QFETCH(QString, notice);
  window_->SetNotice(notice);
  auto* line = window_->findChild<QLabel*>(QStringLiteral("NoticeLine"));
  QVERIFY(line != nullptr && line->isVisible());
  const QFontMetrics metrics(line->font());
  // The label's text already holds its line breaks, so splitting it gives the lines as they are
  // drawn.
  const QStringList shown = line->text().split(QLatin1Char('\n'));
  // Every line shown lies inside the label: none is lost above or to the right.
  QVERIFY2(shown.size() * metrics.lineSpacing() <= line->height(), qPrintable(line->text()));
  for (const QString& text : shown) {
    QVERIFY2(metrics.horizontalAdvance(text) <= line->width(), qPrintable(text));
  }
  // The start is the notice's: up to a "…" where a path or the end gave way, it is the notice's
  // own beginning.
  const QString first = shown.first().left(shown.first().indexOf(QChar(0x2026)));
  // The second condition keeps a line cut to almost nothing from passing. For the notice of many
  // lines the first break is at index 11, so min(12, 11) = 11 characters must remain; for the long
  // path it is 12.
  QVERIFY2(notice.startsWith(first) &&
               first.size() >= std::min<qsizetype>(12, notice.indexOf(QLatin1Char('\n'))),
           qPrintable(shown.first()));
  QCOMPARE(window_->Notice(), notice);
  QCOMPARE(line->accessibleName(), notice);
  // The mouse over the line gets the whole notice.
  QWidget* viewport = List(*window_, 6)->viewport();
  // The centre of the line is used as a point in the viewport of list 6, and the help event is
  // sent to that viewport rather than to the label.
  const QPoint at = line->geometry().center();
  QHelpEvent help(QEvent::ToolTip, at, viewport->mapToGlobal(at));
  QApplication::sendEvent(viewport, &help);
  QTRY_VERIFY(QToolTip::isVisible());
  QCOMPARE(QToolTip::text(), quorvane::ToolTipText(notice));
  // Hidden before the next data row, which would otherwise find this tooltip still showing and
  // take it for its own.
  QToolTip::hideText();
}

// Supplies main with a QApplication and runs the slots of the class. Because the class is defined
// in a .cpp file, its moc output has to be included below.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
