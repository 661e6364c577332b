// SPDX-License-Identifier: GPL-3.0-or-later
// The clean-up view on the real window, the real search and real files: opened by its button
// and its key, the groups with their figures in their orders, the filter, the folder pairs and
// the rule they set, the rules and a file chosen to stay, the one action with its figures, the
// summary, a stop between files, and the main window's lists following. Every list of the view
// is watched by Qt's model tester.
#include <fcntl.h>
#include <sys/stat.h>

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "clean_up_view.h"
#include "list_control.h"
#include "long_work.h"
#include "loop_mount.h"
#include "progress_dialog.h"
#include "test_tree.h"
#include "ui_session.h"
#include "undo_history.h"

using quorvane::testing::ContentOf;
using quorvane::testing::Exists;
using quorvane::testing::TempTree;

namespace quorvane {
namespace {

// The file's modification time, seconds since 1970.
void SetTime(const std::string& path, std::int64_t seconds) {
  const struct timespec times[2] = {{static_cast<time_t>(seconds), 0},
                                    {static_cast<time_t>(seconds), 0}};
  QVERIFY(::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0);
}

// The rows of one of the view's lists as they are shown.
QStringList Shown(CleanUpView& view, const char* list) {
  auto* control = view.findChild<ListControl*>(list);
  QStringList rows;
  for (int row = 0; control != nullptr && row < control->rows().rowCount(); ++row) {
    rows << control->rows().index(row).data(Qt::DisplayRole).toString();
  }
  return rows;
}

// The row of FilesList that names path's file (by its name), -1 for none.
int FileRow(CleanUpView& view, const std::string& name) {
  const QStringList rows = Shown(view, "FilesList");
  for (int row = 0; row < rows.size(); ++row) {
    if (rows[row].contains(QLatin1Char('/') + QString::fromStdString(name) +
                           QStringLiteral(" · "))) {
      return row;
    }
  }
  return -1;
}

KeepRule Rule(KeepRule::Kind kind, const std::string& folder) {
  KeepRule rule;
  rule.kind = kind;
  rule.folders = {folder};
  return rule;
}

QString Text(CleanUpView& view, const char* label) {
  return view.findChild<QLabel*>(label)->text();
}

void ChooseIn(CleanUpView& view, const char* box, int data) {
  auto* combo = view.findChild<QComboBox*>(box);
  const int index = combo->findData(data);
  QVERIFY(index >= 0);
  combo->setCurrentIndex(index);
  emit combo->activated(index);
}

// Every text painted on it, in the order painted: what the eye sees of a widget.
class PaintedTexts : public QPaintDevice {
 public:
  explicit PaintedTexts(QSize size) : size_(size) {}
  QPaintEngine* paintEngine() const override { return &engine_; }
  const QStringList& texts() const { return engine_.texts; }

 protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth:
        return size_.width();
      case PdmHeight:
        return size_.height();
      case PdmDepth:
        return 32;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY:
        return 96;
      case PdmDevicePixelRatio:
        return 1;
      case PdmDevicePixelRatioScaled:
        return static_cast<int>(devicePixelRatioFScale());
      default:
        return QPaintDevice::metric(metric);
    }
  }

 private:
  struct Engine : QPaintEngine {
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF&, const QTextItem& item) override { texts << item.text(); }
    Type type() const override { return QPaintEngine::User; }
    QStringList texts;
  };
  QSize size_;
  mutable Engine engine_;
};

// The texts painted in a list's rows.
QStringList Painted(ListControl* list) {
  PaintedTexts device(list->viewport()->size());
  QPainter painter(&device);
  list->viewport()->render(&painter);
  painter.end();
  return device.texts();
}

// What a screen reader hears of a list's row: its name and its description.
QPair<QString, QString> Heard(ListControl* list, int row) {
  QAccessibleInterface* item = QAccessible::queryAccessibleInterface(list)->child(row);
  return {item->text(QAccessible::Name), item->text(QAccessible::Description)};
}

}  // namespace

class CleanUpViewTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanup();
  void opensByButtonAndKeyOnTheCurrentSearch();
  void tabReachesEveryControlInReadingOrder();
  void groupsLargestFirstWithTheTotals();
  void sortOrders_data();
  void sortOrders();
  void filterOnPathText();
  void folderPairsOfAMirroredTreeSetTheRule();
  void rulesChooseTheFileThatStays_data();
  void rulesChooseTheFileThatStays();
  void aClickOnAFileMakesItStay();
  void readingAGroupByKeyboardLeavesThePlan();
  void aGroupWithoutAFileInTheFolderIsLeftAsItIs();
  void trashCarriesOutThePlanAndTheMainListsFollow();
  void theTrashFreesNoSpaceUntilItIsEmptied_data();
  void theTrashFreesNoSpaceUntilItIsEmptied();
  void deletionIsConfirmedOnceWithTheFigures();
  void aFileChangedAfterThePlanStays();
  void sharedStorageIsOfferedWhereTheFileSystemCan();
  void aStopBetweenFilesLeavesEachDoneOrUntouched();
  void aFileGoneSinceThePlanStopsTheActionAndShowsTheNewPlan();
  void undoBringsTrashedCopiesBackByteForByte();
  void undoMakesADeletedFileAgainFromItsTwin();
  void undoReachesASingleActionOfTheMainWindow();
  void aReportIsOpenedCheckedAndActedOn();
  void aSavedReportReadsBackAsTheGroupsShown();
  void theSearchedFolderIsNamedByItsName_data();
  void theSearchedFolderIsNamedByItsName();
  void aLongGroupRowLosesItsEndNotItsMiddle();
  void opensOverTheMainWindowWholeOnItsScreen();

 private:
  // Scans tree in a new session and opens the view on it, with the model tester on its lists.
  CleanUpView& Open(UiSession& s, const TempTree& tree) {
    s.Choose(Chosen(tree));
    s.Press("CleanUpButton");
    CleanUpView* view = s.session().cleanUpView();
    if (view == nullptr) {
      qFatal("no clean-up view");
    }
    testers_.clear();
    for (const char* list : {"GroupsList", "FilesList", "FolderPairsList"}) {
      testers_.push_back(std::make_unique<QAbstractItemModelTester>(
          view->findChild<ListControl*>(list)->model(),
          QAbstractItemModelTester::FailureReportingMode::QtTest));
    }
    return *view;
  }
  std::string Trash(std::string_view part = "files") const {
    return dataHome_->path() + "/Trash/" + std::string(part) + "/";
  }

  std::unique_ptr<TempTree> dataHome_;
  std::vector<std::unique_ptr<QAbstractItemModelTester>> testers_;
};

void CleanUpViewTest::initTestCase() {
  // A home trash of the test's own, on the file system of the test trees.
  dataHome_ = std::make_unique<TempTree>();
  qputenv("XDG_DATA_HOME", QByteArray::fromStdString(dataHome_->path()));
}

void CleanUpViewTest::cleanup() {
  testers_.clear();
  std::error_code error;
  std::filesystem::remove_all(dataHome_->path() + "/Trash", error);
}

void CleanUpViewTest::opensByButtonAndKeyOnTheCurrentSearch() {
  TempTree tree;
  tree.File("a", "gleich");
  tree.File("b", "gleich");
  UiSession s;
  CleanUpView& view = Open(s, tree);
  QVERIFY(QTest::qWaitForWindowExposed(&view));
  QVERIFY(view.isWindow());
  QVERIFY(view.maximumSize().width() > 2000);  // resizable, unlike the main window
  QCOMPARE(Shown(view, "GroupsList").size(), 1);
  view.close();
  QVERIFY(!view.isVisible());

  // Ctrl+U in the main window opens it again, on the search as it is now.
  tree.File("c", "anders");
  tree.File("d", "anders");
  s.window().activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&s.window()));
  QTest::keyClick(&s.window(), Qt::Key_F5);
  QTest::keyClick(&s.window(), Qt::Key_U, Qt::ControlModifier);
  QTRY_VERIFY(view.isVisible());
  QCOMPARE(Shown(view, "GroupsList").size(), 2);
}

void CleanUpViewTest::tabReachesEveryControlInReadingOrder() {
  TempTree tree;
  tree.File("Bilder/a", "gleich");
  tree.File("Sicherung/a", "gleich");
  UiSession s;
  CleanUpView& view = Open(s, tree);
  QVERIFY(QTest::qWaitForWindowActive(&view));
  QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("GroupsList"));
  // The folder controls of a rule by folder take part once such a rule is chosen.
  view.SetRule(Rule(KeepRule::Kind::kIn, tree.Path("Bilder")));
  view.findChild<QWidget*>("FilterEdit")->setFocus();
  const QStringList expected{"SortChoice",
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
                             "ActButton"};
  QStringList walked;
  for (int i = 0; i < expected.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    walked << QApplication::focusWidget()->objectName();
  }
  QCOMPARE(walked, expected);
  // Each list and control is named for a screen reader by its label.
  QCOMPARE(view.findChild<QWidget*>("GroupsList")->accessibleName(),
           QStringLiteral("Gruppen gleicher Dateien"));
  QCOMPARE(view.findChild<QWidget*>("FilesList")->accessibleName(),
           QStringLiteral("Dateien der Gruppe"));
  QCOMPARE(view.findChild<QWidget*>("RuleChoice")->accessibleName(), QStringLiteral("Regel"));
  // Esc closes the view.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  QVERIFY(!view.isVisible());
}

void CleanUpViewTest::groupsLargestFirstWithTheTotals() {
  TempTree tree;
  // Extra copies: three of 1,000 bytes, one of 2,500, two of 100.
  for (const char* name : {"x1", "x2", "x3", "x4"}) {
    tree.File(name, 1000, 'x');
  }
  tree.File("y1", 2500, 'y');
  tree.File("sub/y2", 2500, 'y');
  for (const char* name : {"z1", "z2", "z3"}) {
    tree.File(name, 100, 'z');
  }
  tree.File("einzeln", 1000, 'e');
  UiSession s;
  CleanUpView& view = Open(s, tree);
  QCOMPARE(Text(view, "TotalsLabel"), QStringLiteral("3 Gruppen, 6 überzählige Kopien, 5,6 KiB"));
  const QStringList groups = Shown(view, "GroupsList");
  QCOMPARE(groups.size(), 3);
  QVERIFY2(groups[0].contains(QStringLiteral(" · 4 Dateien je 1.000 Bytes, 2,9 KiB überzählig · ")),
           qPrintable(groups[0]));
  QVERIFY2(groups[1].contains(QStringLiteral(" · 2 Dateien je 2,4 KiB, 2,4 KiB überzählig · ")),
           qPrintable(groups[1]));
  QVERIFY2(groups[2].contains(QStringLiteral(" · 3 Dateien je 100 Bytes, 200 Bytes überzählig · ")),
           qPrintable(groups[2]));
  // The first group's files are shown; the whole path is in each tooltip.
  const QStringList files = Shown(view, "FilesList");
  QCOMPARE(files.size(), 4);
  auto* list = view.findChild<ListControl*>("FilesList");
  QCOMPARE(
      list->rows().index(0).data(Qt::ToolTipRole).toString().section('\n', 0, 0),
      QString::fromStdString(view.groups().Path(view.groups().group(view.shownGroups()[0]).first)));
  QVERIFY(list->rows()
              .index(0)
              .data(Qt::ToolTipRole)
              .toString()
              .startsWith(QString::fromStdString(tree.path() + "/x")));
}

void CleanUpViewTest::sortOrders_data() {
  QTest::addColumn<int>("order");
  QTest::addColumn<QStringList>("firstNames");
  QTest::newRow("space") << int(CleanUpGroups::Order::kSpace) << QStringList{"m", "g", "v"};
  QTest::newRow("size") << int(CleanUpGroups::Order::kSize) << QStringList{"g", "m", "v"};
  QTest::newRow("files") << int(CleanUpGroups::Order::kFiles) << QStringList{"v", "m", "g"};
  QTest::newRow("path") << int(CleanUpGroups::Order::kPath) << QStringList{"g", "m", "v"};
}

void CleanUpViewTest::sortOrders() {
  QFETCH(int, order);
  QFETCH(QStringList, firstNames);
  TempTree tree;
  tree.File("g1", 3000, 'g');  // big, two files: 3,000 extra
  tree.File("g2", 3000, 'g');
  tree.File("m1", 2000, 'm');  // middle, three files: 4,000 extra
  tree.File("m2", 2000, 'm');
  tree.File("m3", 2000, 'm');
  for (const char* name : {"v1", "v2", "v3", "v4", "v5"}) {  // many small: 400 extra
    tree.File(name, 100, 'v');
  }
  UiSession s;
  CleanUpView& view = Open(s, tree);
  ChooseIn(view, "SortChoice", order);
  const QStringList groups = Shown(view, "GroupsList");
  QCOMPARE(groups.size(), 3);
  for (int row = 0; row < 3; ++row) {
    // Named by its first file found, whichever of the group's names that is.
    QVERIFY2(groups[row].contains(QRegularExpression(QStringLiteral("^") + firstNames[row] +
                                                     QStringLiteral("\\d · "))),
             qPrintable(groups[row]));
  }
}

void CleanUpViewTest::filterOnPathText() {
  TempTree tree;
  tree.File("Bilder/a.jpg", "eins");
  tree.File("Sicherung/a.jpg", "eins");
  tree.File("Bilder/b.jpg", "zwei");
  tree.File("Bilder/c.jpg", "zwei");
  tree.File("Musik/x.ogg", "drei");
  tree.File("Musik/y.ogg", "drei");
  UiSession s;
  CleanUpView& view = Open(s, tree);
  QCOMPARE(Shown(view, "GroupsList").size(), 3);
  auto* filter = view.findChild<QLineEdit*>("FilterEdit");
  QTest::keyClicks(filter, QStringLiteral("sicherung"));  // any letter case
  QTRY_COMPARE(Shown(view, "GroupsList").size(), 1);
  QVERIFY(Text(view, "TotalsLabel").endsWith(QStringLiteral("(gezeigt: 1 Gruppe)")));
  QCOMPARE(Shown(view, "FilesList").size(), 2);
  filter->clear();
  QTest::keyClicks(filter, QStringLiteral("Bilder/b"));  // a path with its folder
  QTest::keyClick(filter, Qt::Key_Return);
  QCOMPARE(Shown(view, "GroupsList").size(), 1);
  QVERIFY(Shown(view, "GroupsList")[0].startsWith(QStringLiteral("b.jpg · ")) ||
          Shown(view, "GroupsList")[0].startsWith(QStringLiteral("c.jpg · ")));
  filter->clear();
  QTest::keyClick(filter, Qt::Key_Return);
  QCOMPARE(Shown(view, "GroupsList").size(), 3);
  // The totals stay those of all groups.
  QVERIFY(Text(view, "TotalsLabel").startsWith(QStringLiteral("3 Gruppen, 3 überzählige Kopien")));
}

void CleanUpViewTest::folderPairsOfAMirroredTreeSetTheRule() {
  TempTree tree;
  for (const char* year : {"2019", "2020"}) {
    for (int i = 0; i < 3; ++i) {
      const std::string name = std::string(year) + "_" + std::to_string(i) + ".JPG";
      const std::string bytes = testing::Pattern(1000, std::stoi(year) * 10 + i);
      tree.File("Bilder/" + std::string(year) + "/" + name, bytes);
      // The backup lies inside the folder to keep, some copies renamed.
      tree.File("Bilder/Sicherung/" + std::string(year) + "/" +
                    (i == 0 ? name.substr(0, name.size() - 4) + " (1).JPG" : name),
                bytes);
    }
  }
  tree.File("Bilder/Sicherung/nur_hier.JPG", "nur hier");
  UiSession s;
  CleanUpView& view = Open(s, tree);
  const QStringList pairs = Shown(view, "FolderPairsList");
  QVERIFY(pairs.size() >= 3);
  // The mirror as a whole first, then each of its subfolders.
  QCOMPARE(pairs[0], QStringLiteral("Bilder ⇄ Bilder/Sicherung: 6 Dateien, 5,9 KiB"));
  QVERIFY(
      pairs.contains(QStringLiteral("Bilder/2019 ⇄ Bilder/Sicherung/2019: 3 Dateien, 2,9 KiB")));
  auto* second = view.findChild<QPushButton*>("RemoveSecondSideButton");
  QCOMPARE(second->accessibleName(), QStringLiteral("Kopien in „Bilder/Sicherung“ entfernen"));
  QTest::mouseClick(second, Qt::LeftButton);
  QCOMPARE(view.rule().kind, KeepRule::Kind::kNotIn);
  QCOMPARE(view.rule().folders, std::vector<std::string>{tree.Path("Bilder/Sicherung")});
  QCOMPARE(view.plan().totals().files, 6);
  QVERIFY2(Text(view, "PlanLabel")
               .startsWith(QStringLiteral("Plan: 6 Dateien werden entfernt; 5,9 KiB")),
           qPrintable(Text(view, "PlanLabel")));
  // Every copy in the backup goes, every original stays, in words.
  for (int row = 0; row < static_cast<int>(view.shownGroups().size()); ++row) {
    view.ShowGroupRow(row);
    for (const QString& file : Shown(view, "FilesList")) {
      const bool backup = file.contains(QStringLiteral("Sicherung/"));
      QVERIFY2(file.startsWith(backup ? QStringLiteral("wird entfernt · ")
                                      : QStringLiteral("bleibt erhalten · ")),
               qPrintable(file));
    }
  }
  // The other side: the originals go, the backup stays (the backup lies inside Bilder).
  QTest::mouseClick(view.findChild<QPushButton*>("RemoveFirstSideButton"), Qt::LeftButton);
  QCOMPARE(view.rule().kind, KeepRule::Kind::kIn);
  QCOMPARE(view.rule().folders, std::vector<std::string>{tree.Path("Bilder/Sicherung")});
  view.ShowGroupRow(0);
  for (const QString& file : Shown(view, "FilesList")) {
    QVERIFY2(file.startsWith(file.contains(QStringLiteral("Sicherung/"))
                                 ? QStringLiteral("bleibt erhalten · ")
                                 : QStringLiteral("wird entfernt · ")),
             qPrintable(file));
  }
  // The rule's folder is shown with the rule.
  auto* rule = view.findChild<QComboBox*>("RuleChoice");
  QCOMPARE(rule->currentData().toInt(), int(KeepRule::Kind::kIn));
}

void CleanUpViewTest::rulesChooseTheFileThatStays_data() {
  QTest::addColumn<int>("rule");
  QTest::addColumn<QString>("kept");
  QTest::addColumn<bool>("tie");
  // kept: the files the rule may keep; of several, the first found of them (the walk's order).
  QTest::newRow("first") << int(KeepRule::Kind::kFirst) << "" << false;
  QTest::newRow("newest") << int(KeepRule::Kind::kNewest) << "b/neu" << false;
  QTest::newRow("oldest") << int(KeepRule::Kind::kOldest) << "a/alt_lang b/alt_zwei" << true;
  QTest::newRow("shortest") << int(KeepRule::Kind::kShortest) << "b/neu" << false;
}

void CleanUpViewTest::rulesChooseTheFileThatStays() {
  QFETCH(int, rule);
  QFETCH(QString, kept);
  QFETCH(bool, tie);
  TempTree tree;
  // Walk order within a folder is the name order: a/alt_lang, a/mittel, b/alt_zwei, b/neu.
  SetTime(tree.File("a/mittel", "gleich"), 2000);
  SetTime(tree.File("a/alt_lang", "gleich"), 1000);
  SetTime(tree.File("b/alt_zwei", "gleich"), 1000);
  SetTime(tree.File("b/neu", "gleich"), 3000);
  UiSession s;
  CleanUpView& view = Open(s, tree);
  ChooseIn(view, "RuleChoice", rule);
  QCOMPARE(int(view.rule().kind), rule);
  const PlanGroup* plan = view.plan().Of(0);
  QVERIFY(plan != nullptr && plan->kept);
  const std::uint32_t keptFile =
      view.groups().group(0).first + static_cast<std::uint32_t>(*plan->kept);
  const std::string keptPath = view.groups().Path(keptFile);
  if (kept.isEmpty()) {
    QCOMPARE(keptFile, view.groups().group(0).first);
  } else {
    QStringList candidates;
    std::uint32_t firstCandidate = UINT32_MAX;
    for (const QString& name : kept.split(QLatin1Char(' '))) {
      candidates << QString::fromStdString(tree.Path(name.toStdString()));
    }
    for (std::uint32_t f = view.groups().group(0).first; firstCandidate == UINT32_MAX; ++f) {
      if (candidates.contains(QString::fromStdString(view.groups().Path(f)))) {
        firstCandidate = f;
      }
    }
    QCOMPARE(keptFile, firstCandidate);
  }
  QCOMPARE(plan->tieBroken, tie);
  const QStringList files = Shown(view, "FilesList");
  QCOMPARE(files.filter(QRegularExpression(QStringLiteral("^bleibt erhalten · "))).size(), 1);
  QCOMPARE(files.filter(QRegularExpression(QStringLiteral("^wird entfernt · "))).size(), 3);
  // The selected file is the one that stays, as in the main window's pair view.
  auto* list = view.findChild<ListControl*>("FilesList");
  QVERIFY(list->rows()
              .index(list->SelectedRow())
              .data()
              .toString()
              .startsWith(QStringLiteral("bleibt erhalten")));
  if (tie) {
    QVERIFY(Shown(view, "GroupsList")[0].contains(QStringLiteral("Gleichstand")));
  }
  QCOMPARE(view.findChild<QPushButton*>("ActButton")->accessibleName(),
           QStringLiteral("3 Dateien in den Papierkorb verschieben (18 Bytes)"));
}

void CleanUpViewTest::aClickOnAFileMakesItStay() {
  TempTree tree;
  tree.File("a", "gleich");
  tree.File("b", "gleich");
  tree.File("c", "gleich");
  tree.File("x", "anders");
  tree.File("y", "anders");
  UiSession s;
  CleanUpView& view = Open(s, tree);
  view.ShowGroupRow(0);  // the group of three, most space first
  QCOMPARE(Shown(view, "FilesList").size(), 3);
  auto* list = view.findChild<ListControl*>("FilesList");
  const int row = FileRow(view, "c");
  QVERIFY(row >= 0);
  QVERIFY(testing::ClickRow(list, row));
  QTRY_VERIFY(Shown(view, "FilesList")[row].startsWith(QStringLiteral("bleibt erhalten · ")));
  QCOMPARE(Shown(view, "FilesList").filter(QStringLiteral("wird entfernt")).size(), 2);
  QCOMPARE(list->SelectedRow(), row);
  // The choice holds through a change of the rule; the other group follows the rule.
  ChooseIn(view, "RuleChoice", int(KeepRule::Kind::kShortest));
  view.ShowGroupRow(0);
  QVERIFY(Shown(view, "FilesList")[row].startsWith(QStringLiteral("bleibt erhalten · ")));
  QCOMPARE(view.plan().totals().files, 3);
  // By keyboard: the arrow only goes to the next file; Space there makes it the one that stays.
  list->setFocus();
  QTest::keyClick(list, row == 0 ? Qt::Key_Down : Qt::Key_Up);
  const int next = row == 0 ? 1 : row - 1;
  QCOMPARE(list->CurrentRow(), next);
  QVERIFY(Shown(view, "FilesList")[row].startsWith(QStringLiteral("bleibt erhalten · ")));
  QTest::keyClick(list, Qt::Key_Space);
  QTRY_VERIFY(Shown(view, "FilesList")[next].startsWith(QStringLiteral("bleibt erhalten · ")));
  QVERIFY(Shown(view, "FilesList")[row].startsWith(QStringLiteral("wird entfernt · ")));
}

// Reading a group by keyboard (the arrows, Home, End, the Page keys, a typed letter, Tab into
// the list), as a screen reader user does, leaves the plan as the rule made it: which files go,
// the counts and every row's words. Only Space or Enter on a row changes it, as a click does.
void CleanUpViewTest::readingAGroupByKeyboardLeavesThePlan() {
  TempTree tree;
  tree.File("Bilder/2019/x.jpg", "drei");
  tree.File("Bilder/2020/x.jpg", "drei");
  tree.File("Bilder/Sicherung/x.jpg", "drei");
  tree.File("Bilder/a.jpg", "zwei");
  tree.File("Bilder/Sicherung/a.jpg", "zwei");
  UiSession s;
  CleanUpView& view = Open(s, tree);
  QVERIFY(QTest::qWaitForWindowActive(&view));
  view.SetRule(Rule(KeepRule::Kind::kNotIn, tree.Path("Bilder/Sicherung")));
  QCOMPARE(view.plan().totals().files, 2);
  auto* groups = view.findChild<ListControl*>("GroupsList");
  auto* list = view.findChild<ListControl*>("FilesList");
  // The plan as the user sees and hears it: every group's roles, the totals, the action.
  const auto plan = [&] {
    QStringList seen;
    for (std::uint32_t g = 0; g < view.groups().GroupCount(); ++g) {
      QString roles;
      for (const PlanRole role : view.plan().Of(g)->roles) {
        roles += QString::number(static_cast<int>(role));
      }
      seen << roles;
    }
    seen << QString::number(view.plan().totals().files)
         << view.findChild<QPushButton*>("ActButton")->accessibleName() << Shown(view, "FilesList");
    for (int row = 0; row < list->rows().rowCount(); ++row) {
      seen << Heard(list, row).first;
    }
    return seen;
  };
  // A choice is planned once the key's own handling is done: the plan is looked at after that.
  const auto press = [&](QKeyCombination keys) {
    QTest::keyClick(QApplication::focusWidget(), keys.key(), keys.keyboardModifiers());
    QTest::qWait(10);
  };
  for (int row = 0; row < 2; ++row) {
    view.ShowGroupRow(row);
    const int files = list->rows().rowCount();
    const QStringList before = plan();
    // Each row tells its fate to a screen reader, as to the eye.
    for (int file = 0; file < files; ++file) {
      const QString heard = Heard(list, file).first;
      QVERIFY2(heard.startsWith(QStringLiteral("bleibt erhalten · ")) ||
                   heard.startsWith(QStringLiteral("wird entfernt · ")),
               qPrintable(heard));
    }
    groups->setFocus();
    press(QKeyCombination(Qt::Key_Tab));
    QCOMPARE(QApplication::focusWidget(), list);
    QCOMPARE(plan(), before);
    press(QKeyCombination(Qt::Key_Home));
    QCOMPARE(list->CurrentRow(), 0);
    QCOMPARE(plan(), before);
    for (int file = 1; file < files; ++file) {
      press(QKeyCombination(Qt::Key_Down));
      QCOMPARE(list->CurrentRow(), file);
      QCOMPARE(plan(), before);
    }
    for (const QKeyCombination keys :
         {QKeyCombination(Qt::Key_Up), QKeyCombination(Qt::Key_Home), QKeyCombination(Qt::Key_End),
          QKeyCombination(Qt::Key_PageUp), QKeyCombination(Qt::Key_PageDown),
          QKeyCombination(Qt::ControlModifier, Qt::Key_Home),
          QKeyCombination(Qt::ControlModifier, Qt::Key_Down), QKeyCombination(Qt::Key_W),
          QKeyCombination(Qt::Key_B)}) {
      press(keys);
      QCOMPARE(plan(), before);
    }
  }
  // Space on a file that goes makes it stay, and every other of its group goes; Enter likewise.
  view.ShowGroupRow(0);  // the group of three, most space first
  QCOMPARE(list->rows().rowCount(), 3);
  QCOMPARE(Shown(view, "FilesList").filter(QStringLiteral("wird entfernt · ")).size(), 1);
  int goes = 0;
  while (!Shown(view, "FilesList")[goes].startsWith(QStringLiteral("wird entfernt · "))) {
    ++goes;
  }
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Home);
  for (int file = 0; file < goes; ++file) {
    QTest::keyClick(list, Qt::Key_Down);
  }
  QTest::keyClick(list, Qt::Key_Space);
  QTRY_VERIFY(Shown(view, "FilesList")[goes].startsWith(QStringLiteral("bleibt erhalten · ")));
  QCOMPARE(Shown(view, "FilesList").filter(QStringLiteral("wird entfernt · ")).size(), 2);
  QCOMPARE(view.plan().totals().files, 3);
  const int other = goes == 0 ? 1 : 0;
  QTest::keyClick(list, other == 0 ? Qt::Key_Home : Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_Return);
  QTRY_VERIFY(Shown(view, "FilesList")[other].startsWith(QStringLiteral("bleibt erhalten · ")));
  QVERIFY(Shown(view, "FilesList")[goes].startsWith(QStringLiteral("wird entfernt · ")));
  QCOMPARE(view.plan().totals().files, 3);
}

void CleanUpViewTest::aGroupWithoutAFileInTheFolderIsLeftAsItIs() {
  TempTree tree;
  tree.File("Bilder/a", "eins");
  tree.File("Sicherung/a", "eins");
  tree.File("Musik/x", "zwei");
  tree.File("Musik/y", "zwei");
  UiSession s;
  CleanUpView& view = Open(s, tree);
  view.SetRule(Rule(KeepRule::Kind::kIn, tree.Path("Bilder")));
  QCOMPARE(view.plan().totals().files, 1);
  QCOMPARE(view.plan().totals().leftAlone, 1);
  QVERIFY(Text(view, "PlanLabel").contains(QStringLiteral("1 Gruppe bleibt, wie sie ist")));
  const QStringList groups = Shown(view, "GroupsList");
  QCOMPARE(groups.filter(QStringLiteral("bleibt, wie sie ist")).size(), 1);
  for (int row = 0; row < 2; ++row) {
    view.ShowGroupRow(row);
    if (Shown(view, "FilesList")[0].contains(QStringLiteral("Musik/"))) {
      for (const QString& file : Shown(view, "FilesList")) {
        QVERIFY(file.startsWith(QStringLiteral("bleibt (die Gruppe bleibt, wie sie ist) · ")));
      }
    }
  }
}

void CleanUpViewTest::trashCarriesOutThePlanAndTheMainListsFollow() {
  TempTree tree;
  tree.File("Bilder/a.jpg", "eins");
  tree.File("Bilder/Sicherung/a (1).jpg", "eins");
  tree.File("Bilder/b.jpg", "zwei");
  tree.File("Bilder/Sicherung/b.jpg", "zwei");
  tree.File("Bilder/c.jpg", "drei");
  tree.File("Bilder/d.jpg", "drei");
  UiSession s;
  CleanUpView& view = Open(s, tree);
  QCOMPARE(s.window().RowCount(SameContentList), 3);
  const std::vector<std::string> allFiles = s.Rows(AllFilesList);
  std::vector<QString> allTips;
  for (int row = 0; row < s.window().RowCount(AllFilesList); ++row) {
    allTips.push_back(s.ToolTip("AllFilesList", row));
  }
  view.SetRule(Rule(KeepRule::Kind::kNotIn, tree.Path("Bilder/Sicherung")));
  auto* act = view.findChild<QPushButton*>("ActButton");
  QCOMPARE(act->accessibleName(),
           QStringLiteral("2 Dateien in den Papierkorb verschieben (8 Bytes)"));
  QTest::mouseClick(act, Qt::LeftButton);
  QVERIFY(s.questions.empty());  // the trash asks nothing: the way back is the trash
  QVERIFY(!Exists(tree.Path("Bilder/Sicherung/a (1).jpg")));
  QVERIFY(!Exists(tree.Path("Bilder/Sicherung/b.jpg")));
  QCOMPARE(ContentOf(Trash() + "a (1).jpg"), std::string("eins"));
  QCOMPARE(ContentOf(Trash() + "b.jpg"), std::string("zwei"));
  for (const char* original : {"Bilder/a.jpg", "Bilder/b.jpg", "Bilder/c.jpg", "Bilder/d.jpg"}) {
    QVERIFY(Exists(tree.Path(original)));
  }
  QCOMPARE(s.messages.size(), std::size_t{1});
  QCOMPARE(s.messages.back(),
           QStringLiteral("2 Dateien in den Papierkorb verschoben; 8 Bytes werden frei, wenn der "
                          "Papierkorb geleert wird."));
  // The main window's lists follow without a new search; so does the view, and the main
  // window's foot line tells what was done, with the figures of its lists.
  QCOMPARE(s.window().RowCount(SameContentList), 1);
  QCOMPARE(s.window().Notice(),
           QStringLiteral("Aufgeräumt: 2 Dateien in den Papierkorb verschoben.\n4 Dateien, 1 Paar "
                          "gleichen Inhalts; die zusätzlichen Kopien belegen 4 Bytes."));
  // Every file keeps its row of AllFilesList until the next search, as after a deletion.
  QCOMPARE(s.Rows(AllFilesList), allFiles);
  for (int row = 0; row < s.window().RowCount(AllFilesList); ++row) {
    QCOMPARE(s.ToolTip("AllFilesList", row), allTips[static_cast<std::size_t>(row)]);
  }
  // The pair left is the one of c and d, which a click shows.
  QVERIFY(s.ClickRow("SameContentList", 0));
  QCOMPARE(s.Rows(PairPathsList).size(), std::size_t{2});
  for (const std::string& path : s.Rows(PairPathsList)) {
    QVERIFY2(path == tree.Path("Bilder/c.jpg") || path == tree.Path("Bilder/d.jpg"), path.c_str());
  }
  QCOMPARE(Shown(view, "GroupsList").size(), 1);
  QCOMPARE(view.plan().totals().files, 0);
  QVERIFY(!act->isEnabled());
}

void CleanUpViewTest::theTrashFreesNoSpaceUntilItIsEmptied_data() {
  QTest::addColumn<int>("ending");
  QTest::addColumn<QString>("plan");
  QTest::addColumn<QString>("summary");
  QTest::addColumn<QString>("progress");  // the progress dialog's line of the bytes
  QTest::newRow("trash") << int(Ending::kTrash)
                         << "Plan: 2 Dateien werden entfernt; 12 Bytes werden frei, wenn der "
                            "Papierkorb geleert wird."
                         << "2 Dateien in den Papierkorb verschoben; 12 Bytes werden frei, wenn "
                            "der Papierkorb geleert wird."
                         << "1 von 2 Dateien, 6 Bytes von 12 Bytes in den Papierkorb verschoben";
  QTest::newRow("remove") << int(Ending::kRemove)
                          << "Plan: 2 Dateien werden entfernt, 12 Bytes werden frei."
                          << "2 Dateien gelöscht, 12 Bytes frei."
                          << "1 von 2 Dateien, 6 Bytes von 12 Bytes frei";
}

// A move into the trash frees no space until the trash is emptied: the plan, the summary and the
// progress say so, while a deletion frees it at once and says "frei".
void CleanUpViewTest::theTrashFreesNoSpaceUntilItIsEmptied() {
  QFETCH(int, ending);
  QFETCH(QString, plan);
  QFETCH(QString, summary);
  QFETCH(QString, progress);
  TempTree tree;
  tree.File("a", "gleich");
  tree.File("b", "gleich");
  tree.File("c", "gleich");
  UiSession s;
  CleanUpView& view = Open(s, tree);
  ChooseIn(view, "EndingChoice", ending);
  QCOMPARE(Text(view, "PlanLabel"), plan);
  // The progress of the action, halfway.
  LongWork work;
  work.progress.stage.store(ScanProgress::Stage::kCleaningUp);
  work.progress.filesTotal.store(2);
  work.progress.bytesTotal.store(12);
  work.cleanUp.filesTried.store(1);
  work.cleanUp.bytesDone.store(6);
  work.intoTheTrash = ending == int(Ending::kTrash);
  ProgressDialog dialog(&view);
  dialog.Update(work);
  const QString lines = dialog.findChild<QLabel*>("ProgressText")->text();
  QVERIFY2(lines.split(QLatin1Char('\n')).contains(progress), qPrintable(lines));
  s.confirmAnswer = true;
  QTest::mouseClick(view.findChild<QPushButton*>("ActButton"), Qt::LeftButton);
  QCOMPARE(s.messages.back(), summary);
}

void CleanUpViewTest::deletionIsConfirmedOnceWithTheFigures() {
  TempTree tree;
  tree.File("a", "gleich");
  tree.File("b", "gleich");
  tree.File("c", "gleich");
  UiSession s;
  CleanUpView& view = Open(s, tree);
  ChooseIn(view, "EndingChoice", int(Ending::kRemove));
  auto* act = view.findChild<QPushButton*>("ActButton");
  QCOMPARE(act->accessibleName(), QStringLiteral("2 Dateien löschen (12 Bytes)"));
  s.confirmAnswer = false;
  QTest::mouseClick(act, Qt::LeftButton);
  QCOMPARE(s.questions.size(), std::size_t{1});
  QVERIFY2(s.questions[0].startsWith(QStringLiteral("2 Dateien endgültig löschen (12 Bytes)?")),
           qPrintable(s.questions[0]));
  for (const char* name : {"a", "b", "c"}) {
    QVERIFY(Exists(tree.Path(name)));
  }
  s.confirmAnswer = true;
  QTest::mouseClick(act, Qt::LeftButton);
  QCOMPARE(s.questions.size(), std::size_t{2});
  int left = 0;
  for (const char* name : {"a", "b", "c"}) {
    left += Exists(tree.Path(name)) ? 1 : 0;
  }
  QCOMPARE(left, 1);
  QCOMPARE(s.messages.back(), QStringLiteral("2 Dateien gelöscht, 12 Bytes frei."));
  QCOMPARE(s.window().RowCount(SameContentList), 0);
}

void CleanUpViewTest::aFileChangedAfterThePlanStays() {
  TempTree tree;
  tree.File("a", "gleich");
  tree.File("b", "gleich");
  tree.File("c", "gleich");
  UiSession s;
  CleanUpView& view = Open(s, tree);
  // Between the plan and the action, a file to go gets other bytes of the same length.
  const PlanGroup* plan = view.plan().Of(0);
  QVERIFY(plan != nullptr && plan->kept && plan->actions.size() == 2);
  const std::string kept = view.groups().Path(static_cast<std::uint32_t>(*plan->kept));
  const std::string changed = view.groups().Path(static_cast<std::uint32_t>(plan->actions[0].file));
  const std::string going = view.groups().Path(static_cast<std::uint32_t>(plan->actions[1].file));
  tree.File(changed.substr(tree.path().size() + 1), "anders");
  QTest::mouseClick(view.findChild<QPushButton*>("ActButton"), Qt::LeftButton);
  QCOMPARE(ContentOf(changed), std::string("anders"));
  QVERIFY(!Exists(going));
  QCOMPARE(ContentOf(kept), std::string("gleich"));
  const QString summary = s.messages.back();
  QVERIFY2(summary.startsWith(QStringLiteral("1 Datei in den Papierkorb verschoben; 6 Bytes werden "
                                             "frei, wenn der Papierkorb geleert wird.\n\n"
                                             "1 Datei abgelehnt, sie bleibt, wie sie ist:\n")),
           qPrintable(summary));
  QVERIFY2(summary.contains(QString::fromStdString(changed) + QStringLiteral(": ")),
           qPrintable(summary));
}

void CleanUpViewTest::sharedStorageIsOfferedWhereTheFileSystemCan() {
  const auto offers = [](CleanUpView& view) {
    return view.findChild<QComboBox*>("EndingChoice")->findData(int(Ending::kShare)) >= 0;
  };
  {
    TempTree tree;  // ext4 or tmpfs: no shared storage
    tree.File("a", "gleich");
    tree.File("b", "gleich");
    UiSession s;
    QVERIFY(!offers(Open(s, tree)));
  }
  testing::LoopMount mount(testing::FileSystemKind::kBtrfs);
  if (!mount.mounted()) {
    QSKIP(qPrintable(QStringLiteral("btrfs: ") + QString::fromStdString(mount.reason())));
  }
  TempTree tree(mount.path());
  const std::string bytes = testing::Pattern(200 * 1024, 3);
  tree.File("a", bytes);
  tree.File("b", bytes);
  UiSession s;
  CleanUpView& view = Open(s, tree);
  QVERIFY(offers(view));
  ChooseIn(view, "EndingChoice", int(Ending::kShare));
  auto* act = view.findChild<QPushButton*>("ActButton");
  QCOMPARE(act->accessibleName(), QStringLiteral("Speicher von 1 Datei teilen (200,0 KiB)"));
  QTest::mouseClick(act, Qt::LeftButton);
  QVERIFY2(s.messages.back().startsWith(QStringLiteral("1 Datei teilt jetzt den Speicher")),
           qPrintable(s.messages.back()));
  // Both names and files stay, and so does their pair in the main window.
  QCOMPARE(ContentOf(tree.Path("a")), bytes);
  QCOMPARE(ContentOf(tree.Path("b")), bytes);
  QCOMPARE(s.window().RowCount(SameContentList), 1);
}

void CleanUpViewTest::aStopBetweenFilesLeavesEachDoneOrUntouched() {
  TempTree tree;
  for (int i = 0; i < 6; ++i) {
    tree.File("f" + std::to_string(i), "gleich");
  }
  UiSession s;
  CleanUpView& view = Open(s, tree);
  ChooseIn(view, "EndingChoice", int(Ending::kRemove));
  // The worker is stopped once it has acted on two files: at its next look for a stop, between
  // two files or within the comparison of the third.
  view.SetProgressHook([](ScanProgress& progress) {
    // The action's work begins by looking at the files again.
    if (progress.stage.load() != ScanProgress::Stage::kLookingAtFiles) {
      return;
    }
    progress.checkpoint = [&progress]() {
      if (progress.stage.load() == ScanProgress::Stage::kCleaningUp &&
          progress.compareTotal.load() > 0 && progress.compareRead.load() > 0) {
        static int files = 0;
        // compareRead is the file's whole length once its comparison has read it.
        if (progress.compareRead.load() == progress.compareTotal.load() && ++files == 2) {
          progress.RequestStop();
        }
      }
    };
  });
  QTest::mouseClick(view.findChild<QPushButton*>("ActButton"), Qt::LeftButton);
  int left = 0;
  for (int i = 0; i < 6; ++i) {
    const std::string path = tree.Path("f" + std::to_string(i));
    if (Exists(path)) {
      QCOMPARE(ContentOf(path), std::string("gleich"));
      ++left;
    }
  }
  // Every file is done or untouched; the stop came before the last.
  QVERIFY2(left >= 2 && left <= 5, qPrintable(QString::number(left)));
  const int done = 6 - left;
  QVERIFY2(s.messages.back().startsWith(DoneText(static_cast<std::size_t>(done), Ending::kRemove)),
           qPrintable(s.messages.back()));
  QVERIFY2(s.messages.back().endsWith(
               QStringLiteral("Abgebrochen: %1 Dateien blieben unberührt.")
                   .arg(left - 1)
                   .replace(QStringLiteral("1 Dateien blieben"), QStringLiteral("1 Datei blieb"))),
           qPrintable(s.messages.back()));
  // The pairs of the files left, without a new search.
  QCOMPARE(s.window().RowCount(SameContentList), left * (left - 1) / 2);
}

void CleanUpViewTest::aFileGoneSinceThePlanStopsTheActionAndShowsTheNewPlan() {
  TempTree tree;
  tree.File("a", "gleich");
  tree.File("b", "gleich");
  tree.File("c", "gleich");
  UiSession s;
  CleanUpView& view = Open(s, tree);
  const PlanGroup* plan = view.plan().Of(0);
  QVERIFY(plan != nullptr && plan->actions.size() == 2);
  const std::string gone = view.groups().Path(static_cast<std::uint32_t>(plan->actions[0].file));
  const std::string other = view.groups().Path(static_cast<std::uint32_t>(plan->actions[1].file));
  QVERIFY(::unlink(gone.c_str()) == 0);
  QTest::mouseClick(view.findChild<QPushButton*>("ActButton"), Qt::LeftButton);
  QVERIFY(Exists(other));  // nothing was done
  QVERIFY2(s.messages.back().startsWith(QStringLiteral("Nichts wurde getan")),
           qPrintable(s.messages.back()));
  // The new plan tells the file gone and goes on with the other.
  QCOMPARE(view.plan().totals().files, 1);
  QCOMPARE(view.plan().totals().refused, 1);
  QVERIFY(Text(view, "PlanLabel").contains(QStringLiteral("1 Datei wird nicht angetastet")));
  // The row says why, in words.
  const QStringList refused =
      Shown(view, "FilesList").filter(QStringLiteral("wird nicht angetastet ("));
  QCOMPARE(refused.size(), 1);
  QVERIFY2(refused[0].contains(QString::fromStdString(gone.substr(gone.rfind('/') + 1))),
           qPrintable(refused[0]));
  QTest::mouseClick(view.findChild<QPushButton*>("ActButton"), Qt::LeftButton);
  QVERIFY(!Exists(other));
}

void CleanUpViewTest::undoBringsTrashedCopiesBackByteForByte() {
  TempTree tree;
  std::vector<std::string> copies;
  for (int i = 0; i < 5; ++i) {
    const std::string bytes = testing::Pattern(3000 + i, 40 + i);
    tree.File("Bilder/p" + std::to_string(i) + ".jpg", bytes);
    copies.push_back(tree.File("Bilder/Sicherung/p" + std::to_string(i) + " (1).jpg", bytes));
  }
  UiSession s;
  CleanUpView& view = Open(s, tree);
  QCOMPARE(s.window().RowCount(SameContentList), 5);
  view.SetRule(Rule(KeepRule::Kind::kNotIn, tree.Path("Bilder/Sicherung")));
  QTest::mouseClick(view.findChild<QPushButton*>("ActButton"), Qt::LeftButton);
  for (const std::string& copy : copies) {
    QVERIFY(!Exists(copy));
  }
  QCOMPARE(s.window().RowCount(SameContentList), 0);
  auto* undo = view.findChild<QPushButton*>("UndoButton");
  QVERIFY(undo->isEnabled());
  QCOMPARE(undo->accessibleName(),
           QStringLiteral("Rückgängig: 5 Dateien in den Papierkorb verschoben"));
  const std::size_t steps = UndoStepCount();
  QTest::mouseClick(undo, Qt::LeftButton);
  QCOMPARE(UndoStepCount(), steps - 1);
  for (int i = 0; i < 5; ++i) {
    QCOMPARE(ContentOf(copies[i]), testing::Pattern(3000 + i, 40 + i));
  }
  QVERIFY(std::filesystem::is_empty(Trash()));
  QVERIFY2(s.messages.back().endsWith(QStringLiteral("5 Dateien sind wieder an ihrem Platz.")),
           qPrintable(s.messages.back()));
  // The lists show them again, and so does the view.
  QCOMPARE(s.window().RowCount(SameContentList), 5);
  QCOMPARE(Shown(view, "GroupsList").size(), 5);
}

void CleanUpViewTest::undoMakesADeletedFileAgainFromItsTwin() {
  TempTree tree;
  tree.File("a", testing::Pattern(10000, 7));
  tree.File("b", testing::Pattern(10000, 7));
  ::chmod(tree.Path("a").c_str(), 0640);
  ::chmod(tree.Path("b").c_str(), 0640);
  SetTime(tree.Path("a"), 1234567);
  SetTime(tree.Path("b"), 1234567);
  UiSession s;
  CleanUpView& view = Open(s, tree);
  ChooseIn(view, "EndingChoice", int(Ending::kRemove));
  QTest::mouseClick(view.findChild<QPushButton*>("ActButton"), Qt::LeftButton);
  const std::string gone = Exists(tree.Path("a")) ? tree.Path("b") : tree.Path("a");
  QVERIFY(!Exists(gone));
  // The keyboard is on the way back now; Strg+Z is its key.
  view.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&view));
  QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("UndoButton"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
  QTRY_COMPARE(ContentOf(gone), testing::Pattern(10000, 7));
  struct stat status {};
  QVERIFY(::stat(gone.c_str(), &status) == 0);
  QCOMPARE(status.st_mode & 07777, mode_t{0640});
  QCOMPARE(static_cast<std::int64_t>(status.st_mtime), std::int64_t{1234567});
}

void CleanUpViewTest::undoReachesASingleActionOfTheMainWindow() {
  TempTree tree;
  tree.File("a", "gleich");
  tree.File("b", "gleich");
  UiSession s;
  CleanUpView& view = Open(s, tree);
  view.close();
  QVERIFY(s.ShowFirstPairOf(tree));
  s.Press("DeleteButton");
  const std::string gone = Exists(tree.Path("a")) ? tree.Path("b") : tree.Path("a");
  QVERIFY(!Exists(gone));
  s.Press("CleanUpButton");
  auto* undo = view.findChild<QPushButton*>("UndoButton");
  QCOMPARE(undo->accessibleName(), QStringLiteral("Rückgängig: 1 Datei gelöscht"));
  QTest::mouseClick(undo, Qt::LeftButton);
  QCOMPARE(ContentOf(gone), std::string("gleich"));
  QCOMPARE(s.window().RowCount(SameContentList), 1);
}

void CleanUpViewTest::aReportIsOpenedCheckedAndActedOn() {
  TempTree tree;
  const std::string a = tree.File("server/a.jpg", "eins");
  const std::string b = tree.File("server/Sicherung/a.jpg", "eins");
  const std::string c = tree.File("server/c.jpg", "zwei");
  const std::string d = tree.File("server/Sicherung/c.jpg", "zwei");
  const std::string report = tree.Path("bericht.json");
  QCOMPARE(WriteReportFile(report, {ReportGroup{4, {a, b}}, ReportGroup{4, {c, d}}},
                           ReportFormat::kJson),
           0);
  QVERIFY(::unlink(c.c_str()) == 0);  // gone since the report was made
  UiSession s;
  CleanUpView& view = Open(s, tree);  // the search of the whole tree, then the report
  s.reportAnswers.push_back(report);
  QTest::mouseClick(view.findChild<QPushButton*>("OpenReportButton"), Qt::LeftButton);
  QVERIFY(view.ShowsReport());
  QCOMPARE(Shown(view, "GroupsList").size(), 2);
  QVERIFY(Text(view, "TotalsLabel").startsWith(QStringLiteral("2 Gruppen, 2 überzählige Kopien")));
  QVERIFY(Shown(view, "FolderPairsList")
              .contains(QStringLiteral("server ⇄ server/Sicherung: 2 Dateien, 8 Bytes")));
  view.SetRule(Rule(KeepRule::Kind::kNotIn, tree.Path("server/Sicherung")));
  // The group whose file to keep is gone is left as it is, and told so.
  QCOMPARE(view.plan().totals().files, 1);
  QCOMPARE(view.plan().totals().leftAlone, 1);
  QTest::mouseClick(view.findChild<QPushButton*>("ActButton"), Qt::LeftButton);
  QVERIFY(!Exists(b));
  QVERIFY(Exists(a));
  QVERIFY(Exists(d));  // its twin is gone: it stays
  QCOMPARE(s.messages.back(),
           QStringLiteral("1 Datei in den Papierkorb verschoben; 4 Bytes werden frei, wenn der "
                          "Papierkorb geleert wird."));

  // A report that cannot be read is told, and the view stays as it was.
  const std::string broken = tree.File("kaputt", "{\"size\": 4, \"files\": [\n");
  const std::size_t groups = view.groups().GroupCount();
  QVERIFY(!view.OpenReport(broken));
  QVERIFY(s.messages.back().startsWith(QStringLiteral("Der Bericht wurde nicht geöffnet:")));
  QCOMPARE(view.groups().GroupCount(), groups);
}

void CleanUpViewTest::aSavedReportReadsBackAsTheGroupsShown() {
  TempTree tree;
  tree.File("a", "gleich");
  tree.File("b", "gleich");
  tree.File("x", "anders");
  tree.File("y", "anders");
  tree.File("z", "anders");
  UiSession s;
  CleanUpView& view = Open(s, tree);
  for (const char* name : {"bericht.json", "bericht.txt"}) {
    const std::string path = tree.Path(name);
    s.reportAnswers.push_back(path);
    QTest::mouseClick(view.findChild<QPushButton*>("SaveReportButton"), Qt::LeftButton);
    const ReportReading reading = ReadReportFile(path);
    QVERIFY2(reading.fault.empty(), reading.fault.c_str());
    QCOMPARE(reading.format,
             std::string(name).ends_with(".json") ? ReportFormat::kJson : ReportFormat::kGroups);
    QCOMPARE(reading.groups.size(), view.groups().GroupCount());
    for (std::uint32_t g = 0; g < view.groups().GroupCount(); ++g) {
      const CleanUpGroups::Group& group = view.groups().group(g);
      QCOMPARE(reading.groups[g].files.size(), std::size_t{group.count});
      for (std::uint32_t i = 0; i < group.count; ++i) {
        QCOMPARE(reading.groups[g].files[i], view.groups().Path(group.first + i));
      }
    }
  }
}

void CleanUpViewTest::theSearchedFolderIsNamedByItsName_data() {
  QTest::addColumn<QString>("root");    // "Bilder" for the test tree's Bilder
  QTest::addColumn<QString>("copies");  // the folder of the copies, below the root
  QTest::addColumn<QString>("pair");    // %1 for the test tree's Bilder
  QTest::addColumn<QString>("first");
  QTest::addColumn<QString>("file");
  // The searched folder itself as the user knows it, "/" for the top; a report's folders
  // relative to the folder above the one they share.
  QTest::newRow("search of Bilder") << "Bilder"
                                    << "Sicherung"
                                    << "Bilder ⇄ Sicherung: 2 Dateien, 16 Bytes"
                                    << "Kopien in „Bilder“ entfernen"
                                    << " · Bilder/a.jpg · 8 Bytes · ";
  // A folder below it of the same name: the searched one in full.
  QTest::newRow("search of Bilder with Bilder in it") << "Bilder"
                                                      << "Bilder"
                                                      << "%1 ⇄ Bilder: 2 Dateien, 16 Bytes"
                                                      << "Kopien in „%1“ entfernen"
                                                      << " · %1/a.jpg · 8 Bytes · ";
  QTest::newRow("search of /") << "/"
                               << "Sicherung"
                               << "/ ⇄ Sicherung: 2 Dateien, 16 Bytes"
                               << "Kopien in „/“ entfernen"
                               << " · /a.jpg · 8 Bytes · ";
  QTest::newRow("report") << ""
                          << "Sicherung"
                          << "/ ⇄ /Sicherung: 2 Dateien, 16 Bytes"
                          << "Kopien in „/“ entfernen"
                          << " · /a.jpg · 8 Bytes · ";
}

void CleanUpViewTest::theSearchedFolderIsNamedByItsName() {
  QFETCH(QString, root);
  QFETCH(QString, copies);
  QFETCH(QString, pair);
  QFETCH(QString, first);
  QFETCH(QString, file);
  TempTree tree;
  const bool inTree = root == QStringLiteral("Bilder");
  // Below "/" the files need not be there: only the rows' words are looked at.
  const std::string base = inTree ? tree.Path("Bilder") : std::string();
  const std::string backup = base + "/" + copies.toStdString() + "/";
  const std::vector<std::string> a{base + "/a.jpg", backup + "a.jpg"};
  const std::vector<std::string> b{base + "/b.jpg", backup + "b.jpg"};
  if (inTree) {
    for (const std::string& path : {a[0], a[1], b[0], b[1]}) {
      tree.File(path.substr(tree.path().size() + 1), "8 Bytes.");
    }
  }
  const QString full = QString::fromStdString(base);
  CleanUpGroups groups(inTree ? base : root.toStdString());
  groups.AddGroup(8, a);
  groups.AddGroup(8, b);
  groups.Finish();
  UiSession s;
  CleanUpDialogs dialogs;
  dialogs.showMessage = [](const QString&) {};
  CleanUpView view(dialogs);
  view.Show(std::move(groups));
  auto* pairs = view.findChild<ListControl*>("FolderPairsList");
  const int row = static_cast<int>(Shown(view, "FolderPairsList").indexOf(pair.arg(full)));
  QVERIFY2(row >= 0, qPrintable(Shown(view, "FolderPairsList").join(QLatin1Char('\n'))));
  QVERIFY(pairs->ChooseRow(row));
  // A screen reader hears the row as shown, and both folders in full beside it.
  QCOMPARE(Heard(pairs, row).first, pair.arg(full));
  QCOMPARE(Heard(pairs, row).second,
           (inTree ? full : QStringLiteral("/")) + QStringLiteral("\n⇄ ") +
               QString::fromStdString(backup.substr(0, backup.size() - 1)));
  QCOMPARE(view.findChild<QPushButton*>("RemoveFirstSideButton")->accessibleName(),
           first.arg(full));
  view.ShowGroupRow(0);
  QVERIFY2(Shown(view, "FilesList").value(0).contains(file.arg(full)),
           qPrintable(Shown(view, "FilesList").value(0)));
}

void CleanUpViewTest::aLongGroupRowLosesItsEndNotItsMiddle() {
  TempTree tree;
  const std::string bytes = testing::Pattern(79'667, 53);
  tree.File("Bilder/2019/IMG_0053.JPG", bytes);
  tree.File("Bilder/Sicherung/2019/IMG_0053.JPG", bytes);
  UiSession s;
  CleanUpView& view = Open(s, tree);
  const QString whole = QStringLiteral(
      "IMG_0053.JPG · 2 Dateien je 77,8 KiB, 77,8 KiB überzählig · 1 bleibt, 1 wird entfernt");
  QCOMPARE(Shown(view, "GroupsList").value(0), whole);
  auto* list = view.findChild<ListControl*>("GroupsList");
  const int wholeWidth = list->fontMetrics().horizontalAdvance(whole);
  const QString shorter =
      QStringLiteral("IMG_0053.JPG · 2 Dateien je 77,8 KiB · 1 bleibt, 1 wird entfernt");
  const int shorterWidth = list->fontMetrics().horizontalAdvance(shorter);
  // Wide enough: the whole row; a little narrower: the shorter wording, whole; narrower still:
  // its end cut, the name and the first figures kept.
  const int chrome = list->width() - list->viewport()->width() + 40;
  list->setFixedWidth(chrome + wholeWidth);
  QTest::qWait(0);
  QCOMPARE(Painted(list).value(0), whole);
  list->setFixedWidth(chrome + shorterWidth);
  QTest::qWait(0);
  QCOMPARE(Painted(list).value(0), shorter);
  list->setFixedWidth(chrome + shorterWidth / 2);
  QTest::qWait(0);
  const QString cut = Painted(list).value(0);
  QVERIFY2(
      cut.startsWith(QStringLiteral("IMG_0053.JPG · 2 Dateien")) && cut.endsWith(QChar(0x2026)),
      qPrintable(cut));
  // The whole text stays in the tooltip and to a screen reader, the paths beside it.
  const QString tip = list->rows().index(0).data(Qt::ToolTipRole).toString();
  QVERIFY2(tip.startsWith(whole + QLatin1Char('\n')), qPrintable(tip));
  QVERIFY(tip.contains(QString::fromStdString(tree.Path("Bilder/Sicherung/2019/IMG_0053.JPG"))));
  QCOMPARE(Heard(list, 0).first, whole);
  QCOMPARE(Heard(list, 0).second,
           QString::fromStdString(tree.Path("Bilder/2019/IMG_0053.JPG") + "\n" +
                                  tree.Path("Bilder/Sicherung/2019/IMG_0053.JPG")));
}

void CleanUpViewTest::opensOverTheMainWindowWholeOnItsScreen() {
  TempTree tree;
  tree.File("a", "gleich");
  tree.File("b", "gleich");
  UiSession s;
  const QRect room = s.window().screen()->availableGeometry();
  // The main window away from the screen's corner.
  s.window().resize(room.width() / 2, room.height() / 2);
  s.window().move(room.left() + room.width() / 3, room.top() + room.height() / 3);
  QTest::qWait(0);
  CleanUpView& view = Open(s, tree);
  QVERIFY(QTest::qWaitForWindowExposed(&view));
  const QRect frame = view.frameGeometry();
  QVERIFY2(room.contains(frame), qPrintable(QStringLiteral("%1,%2 %3×%4 on %5×%6")
                                                .arg(frame.x())
                                                .arg(frame.y())
                                                .arg(frame.width())
                                                .arg(frame.height())
                                                .arg(room.width())
                                                .arg(room.height())));
  QVERIFY(frame.contains(s.window().frameGeometry().center()));
  QVERIFY(frame.topLeft() != room.topLeft());
  // Large enough for its lists, and the user may make it smaller or larger.
  QVERIFY(view.width() >= room.width() / 2 && view.height() >= room.height() / 2);
  auto* groups = view.findChild<ListControl*>("GroupsList");
  QVERIFY(groups->height() >= 4 * groups->fontMetrics().height());
  QVERIFY(view.minimumWidth() < view.width() && view.maximumWidth() > view.width());
}

}  // namespace quorvane

QTEST_MAIN(quorvane::CleanUpViewTest)
#include "clean_up_view_test.moc"
