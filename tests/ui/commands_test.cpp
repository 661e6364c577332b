// SPDX-License-Identifier: GPL-3.0-or-later
// The commands on the real window and the real search, driven through the widgets as a user
// drives them: clicks on the buttons and on list rows found by their object names. The folder
// chooser's answers are given by each test and messages are recorded instead of shown.
#include "commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "catalogue_record.h"
#include "main_window.h"
#include "message_box.h"
#include "test_tree.h"
#include "tool_tip_text.h"
#include "ui_session.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::ContentOf;
using testing::Exists;
using testing::Names;
using testing::Pattern;
using testing::TempTree;

// The expected texts below are written out; paths of the trees here are plain text (escapes have
// tests of their own) and show as they stand.
QString ExpectedCaption(const std::string& folder) {
  return QStringLiteral("Pfad wählen... (") + QString::fromStdString(folder) + QStringLiteral(")");
}

QString NotDeleted(const std::string& path, const QString& reason) {
  return QStringLiteral("Die Datei wurde nicht gelöscht.\n") + QString::fromStdString(path) +
         QStringLiteral("\n") + reason;
}

const QString kNotEqual = QStringLiteral("Die beiden Dateien sind nicht mehr gleich.");

// A pair as the user sees it: its row text and the two paths ShowPair lists.
struct ShownPair {
  std::string name, first, second;
  friend bool operator==(const ShownPair&, const ShownPair&) = default;
};

// A tree for the deletion-order exploration: each entry a file with its content, or a second
// name (hard link) of an earlier entry.
struct Entry {
  std::string rel;
  std::string content;
  std::string hardLinkOf;  // empty for a file of its own
};

// What a tooltip reads, without its rich-text form and its break chances.
QString Plain(const QString& toolTip) {
  QTextDocument document;
  document.setHtml(toolTip);
  return document.toPlainText().remove(QChar(0x200B)).replace(QChar::Nbsp, QLatin1Char(' '));
}

// The tooltip a row shows when the mouse rests on it.
QString RowToolTip(QAbstractItemView* view, int row) {
  const QPoint at = view->visualRect(view->model()->index(row, 0)).center();
  QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
  QApplication::sendEvent(view->viewport(), &help);
  const QString text = QToolTip::isVisible() ? Plain(QToolTip::text()) : QString();
  QToolTip::hideText();
  return text;
}

// Pixels of a list's empty area that differ from its background: what a note drew there.
int InkedPixels(QAbstractItemView* view) {
  const QImage image = view->viewport()->grab().toImage();
  const QRgb background = view->viewport()->palette().color(QPalette::Base).rgb();
  int inked = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      inked += image.pixel(x, y) != background;
    }
  }
  return inked;
}

// The texts in some order, sorted: for rows whose order is the walk's.
std::vector<std::string> Sorted(std::vector<std::string> texts) {
  std::sort(texts.begin(), texts.end());
  return texts;
}

QString Shown(const std::string& path) {
  return QString::fromStdString(path);
}

}  // namespace
}  // namespace quorvane

Q_DECLARE_METATYPE(std::vector<quorvane::Entry>)

namespace quorvane {

class CommandsTest : public QObject {
  Q_OBJECT

 private slots:
  void startState();
  void firstAnswerEqualToStartFolderScans();
  void firstScanCancelledThenSameFolderScans();
  void scanShowsRecordsRowByRow();
  void sameFolderAgainKeepsTheLists();
  void otherLetterCaseIsAnotherFolder();
  void cancelChangesNothing();
  void treesWithoutPairs_data();
  void treesWithoutPairs();
  void showPairWithoutSelectionDoesNothing();
  void doubleClickShowsThePairAgain();
  void afterADeletionNoRowLooksChosen_data();
  void afterADeletionNoRowLooksChosen();
  void aNewSearchShowsThePairAgainOrNone_data();
  void aNewSearchShowsThePairAgainOrNone();
  void everyDeletionOrder_data();
  void everyDeletionOrder();
  void changedOrVanishedFilesAreKept_data();
  void changedOrVanishedFilesAreKept();
  void writeProtectedFolderIsReported();
  void rowsHaveTheFullPathsAsToolTip();
  void morePairsThanAListHoldsGiveAMessage();
  void moreFilesThanACatalogueHoldsGiveAMessage_data();
  void moreFilesThanACatalogueHoldsGiveAMessage();
  void memoryRunningOutGivesAMessage_data();
  void memoryRunningOutGivesAMessage();
  void messageBoxHasTitleAndParent();
  void pairPathRowsShowWholePathAndTheFileThatStays();
  void deleteButtonNamesTheFileAPressDeletes_data();
  void deleteButtonNamesTheFileAPressDeletes();
  void emptyResultsShowANoteNotARow();
  void aFolderThatCannotBeSearchedIsToldAndTheListsStay_data();
  void aFolderThatCannotBeSearchedIsToldAndTheListsStay();
  void whatASearchLeftOutIsToldOnceItEnds();
  void noticesTellTheFiguresAndWhatWasDone();
  void f1OpensTheHelp();
  void namesNotInUtf8ShowAsHexAndDeleteTheRightFile();
  void f5ReadsOnlyWhatChanged();

 private:
  void Explore(const std::vector<Entry>& entries, std::vector<std::pair<int, int>>& steps,
               int maxSteps, bool everyRow, int& runs);
};

void CommandsTest::startState() {
  TempTree home;
  qputenv("HOME", QByteArray::fromStdString(home.path()));
  UiSession s;
  QCOMPARE(s.commands().CurrentFolder(), Chosen(home));
  QCOMPARE(s.Caption(), QStringLiteral("Pfad wählen"));
  for (int list : {AllFilesList, SameContentList, PairPathsList}) {
    QCOMPARE(s.window().RowCount(list), 0);
    QCOMPARE(s.window().SelectedRow(list), -1);
  }
}

// The chooser opens on the home folder with it preselected; accepting it is the first choice of
// a folder, not the same one again, so it scans. Once scanned, it is the same folder again.
void CommandsTest::firstAnswerEqualToStartFolderScans() {
  TempTree home;
  home.File("a", "same");
  home.File("b", "same");
  qputenv("HOME", QByteArray::fromStdString(home.path()));
  UiSession s;
  s.Choose(Chosen(home));
  QCOMPARE(s.instructions, std::vector<QString>{QStringLiteral("Pfad wählen...")});
  QCOMPARE(s.initialFolders, std::vector<std::string>{Chosen(home)});
  QCOMPARE(s.Caption(), ExpectedCaption(Chosen(home)));
  QCOMPARE(s.window().RowCount(AllFilesList), 2);
  QCOMPARE(s.window().RowCount(SameContentList), 1);
  home.File("c", "same");
  s.Choose(Chosen(home));
  QCOMPARE(s.commands().catalogue().size(), 2);
  QCOMPARE(s.window().RowCount(SameContentList), 1);
}

// A first scan cancelled in its progress dialog leaves no last scan: the same folder chosen
// again scans.
void CommandsTest::firstScanCancelledThenSameFolderScans() {
  TempTree home;
  home.File("a", "same");
  home.File("b", "same");
  qputenv("HOME", QByteArray::fromStdString(home.path()));
  UiSession s;
  bool cancel = true;
  s.commands().SetProgressHook([&](ScanProgress& progress) {
    if (cancel) {
      progress.RequestStop();
    }
  });
  s.Choose(Chosen(home));
  QCOMPARE(s.Caption(), QStringLiteral("Pfad wählen"));
  QCOMPARE(s.window().RowCount(AllFilesList), 0);
  cancel = false;
  s.Choose(Chosen(home));
  QCOMPARE(s.Caption(), ExpectedCaption(Chosen(home)));
  QCOMPARE(s.window().RowCount(AllFilesList), 2);
}

void CommandsTest::scanShowsRecordsRowByRow() {
  TempTree tree;
  const std::string folder = tree.Folder("Grüße") + "/";
  tree.File("Grüße/eins.txt", "gleich");
  tree.File("Grüße/zwei.txt", "anders");
  tree.File("Grüße/unten/drei.txt", "gleich");
  tree.File("Grüße/unten/vier", "gleich");
  tree.File("Grüße/leer", "");
  tree.File("Grüße/auch leer", "");
  tree.File("ausserhalb", "gleich");
  UiSession s;
  s.Choose(folder);

  QCOMPARE(s.commands().CurrentFolder(), folder);
  QCOMPARE(s.Caption(), ExpectedCaption(folder));
  // The files below the folder, in the walk's order.
  QCOMPARE(Sorted(s.Rows(AllFilesList)),
           Sorted({"eins.txt", "zwei.txt", "drei.txt", "vier", "leer", "auch leer"}));
  const std::set<std::string> same = {folder + "eins.txt", folder + "unten/drei.txt",
                                      folder + "unten/vier"};
  QCOMPARE(s.window().SelectedRow(AllFilesList), -1);
  QCOMPARE(s.window().SelectedRow(SameContentList), -1);
  QCOMPARE(s.window().RowCount(SameContentList), 3);  // the three "gleich" files, pairwise

  // Each row shows its pair: the earlier file first, the row's name being the later one's.
  std::set<std::pair<std::string, std::string>> shown;
  for (int row = 0; row < 3; ++row) {
    QVERIFY(s.ClickRow("SameContentList", row));
    const std::vector<std::string> paths = s.Rows(PairPathsList);
    QCOMPARE(paths.size(), std::size_t{2});
    QCOMPARE(s.window().SelectedRow(PairPathsList), 0);
    QVERIFY(same.count(paths[0]) == 1 && same.count(paths[1]) == 1);
    QVERIFY(paths[0] != paths[1]);
    // The earlier file stands first in AllFilesList too.
    const std::vector<std::string> files = s.Rows(AllFilesList);
    const auto at = [&](const std::string& path) {
      return std::find(files.begin(), files.end(), fs::path(path).filename().string()) -
             files.begin();
    };
    QVERIFY(at(paths[0]) < at(paths[1]));
    QCOMPARE(fs::path(paths[1]).filename().string(), s.Rows(SameContentList)[row]);
    QCOMPARE(ContentOf(paths[0]), std::string("gleich"));
    QCOMPARE(ContentOf(paths[1]), std::string("gleich"));
    shown.insert(std::minmax(paths[0], paths[1]));
  }
  QCOMPARE(shown, (std::set<std::pair<std::string, std::string>>{
                      std::minmax(folder + "eins.txt", folder + "unten/drei.txt"),
                      std::minmax(folder + "eins.txt", folder + "unten/vier"),
                      std::minmax(folder + "unten/drei.txt", folder + "unten/vier")}));
}

void CommandsTest::sameFolderAgainKeepsTheLists() {
  TempTree tree;
  tree.File("a", "x");
  tree.File("b", "x");
  UiSession s;
  s.Choose(Chosen(tree));
  const auto files = s.Rows(AllFilesList);
  const auto pairs = s.Rows(SameContentList);
  tree.File("c", "x");
  s.Choose(Chosen(tree));
  QCOMPARE(s.initialFolders.back(), Chosen(tree));
  QCOMPARE(s.Rows(AllFilesList), files);
  QCOMPARE(s.Rows(SameContentList), pairs);
  QCOMPARE(s.commands().catalogue().size(), 2);
}

void CommandsTest::otherLetterCaseIsAnotherFolder() {
  TempTree tree;
  tree.File("Data/one", "1");
  tree.File("data/two", "2");
  tree.File("data/three", "3");
  UiSession s;
  s.Choose(tree.Path("Data/"));
  QCOMPARE(s.Rows(AllFilesList), std::vector<std::string>{"one"});
  s.Choose(tree.Path("data/"));
  QCOMPARE(s.commands().CurrentFolder(), tree.Path("data/"));
  QCOMPARE(s.Caption(), ExpectedCaption(tree.Path("data/")));
  QCOMPARE(s.window().RowCount(AllFilesList), 2);
}

void CommandsTest::cancelChangesNothing() {
  TempTree tree;
  tree.File("a", "x");
  tree.File("b", "x");
  UiSession s;
  QVERIFY(s.ShowFirstPairOf(tree));
  const auto paths = s.Rows(PairPathsList);
  s.Choose("");
  QCOMPARE(s.initialFolders.back(), Chosen(tree));
  QCOMPARE(s.commands().CurrentFolder(), Chosen(tree));
  QCOMPARE(s.Caption(), ExpectedCaption(Chosen(tree)));
  QCOMPARE(s.window().RowCount(AllFilesList), 2);
  QCOMPARE(s.window().RowCount(SameContentList), 1);
  QCOMPARE(s.Rows(PairPathsList), paths);
}

void CommandsTest::treesWithoutPairs_data() {
  QTest::addColumn<QStringList>("files");  // "name=content"
  QTest::newRow("no files at all") << QStringList{};
  QTest::newRow("only folders") << QStringList{"sub/"};
  QTest::newRow("all different") << QStringList{"a=1", "b=2", "sub/c=3"};
  QTest::newRow("equal but empty") << QStringList{"a=", "b="};
}

void CommandsTest::treesWithoutPairs() {
  QFETCH(QStringList, files);
  TempTree tree;
  int fileCount = 0;
  for (const QString& file : files) {
    if (file.endsWith('/')) {
      tree.Folder(file.toStdString());
      continue;
    }
    const auto parts = file.split('=');
    tree.File(parts[0].toStdString(), parts[1].toStdString());
    ++fileCount;
  }
  UiSession s;
  s.Choose(Chosen(tree));
  QCOMPARE(s.window().RowCount(AllFilesList), fileCount);
  QCOMPARE(s.window().RowCount(SameContentList), 0);
  s.Press("DeleteButton");
  QVERIFY(s.messages.empty());
}

void CommandsTest::showPairWithoutSelectionDoesNothing() {
  TempTree tree;
  tree.File("a", "x");
  tree.File("b", "x");
  UiSession s;
  s.Choose(Chosen(tree));
  emit s.window().ControlEvent(SameContentList);
  QCOMPARE(s.window().RowCount(PairPathsList), 0);
}

void CommandsTest::doubleClickShowsThePairAgain() {
  TempTree tree;
  tree.File("a", "x");
  tree.File("b", "x");
  UiSession s;
  QVERIFY(s.ShowFirstPairOf(tree));
  const auto paths = s.Rows(PairPathsList);
  QVERIFY(s.ClickRow("PairPathsList", 1));
  QCOMPARE(s.window().SelectedRow(PairPathsList), 1);
  QVERIFY(s.ClickRow("SameContentList", 0, /*doubleClick=*/true));
  QCOMPARE(s.Rows(PairPathsList), paths);
  QCOMPARE(s.window().SelectedRow(PairPathsList), 0);
}

// After a deletion no row looks chosen whose pair is not shown: the focus frame stays where the
// pair was, and Space or an arrow there shows the pair that took its place, even the only one
// left, where no arrow can move.
void CommandsTest::afterADeletionNoRowLooksChosen_data() {
  QTest::addColumn<int>("key");
  QTest::newRow("Space") << int(Qt::Key_Space);
  QTest::newRow("Down") << int(Qt::Key_Down);
  QTest::newRow("Up") << int(Qt::Key_Up);
}

void CommandsTest::afterADeletionNoRowLooksChosen() {
  QFETCH(int, key);
  TempTree tree;
  tree.File("a", "x");
  tree.File("b", "x");
  tree.File("c", "x");
  UiSession s;
  QVERIFY(s.ShowFirstPairOf(tree));
  s.Press("DeleteButton");
  QCOMPARE(s.window().RowCount(SameContentList), 1);
  QCOMPARE(s.window().SelectedRow(SameContentList), -1);
  QCOMPARE(s.window().RowCount(PairPathsList), 0);
  auto* list = s.window().findChild<QAbstractItemView*>(QStringLiteral("SameContentList"));
  QCOMPARE(list->currentIndex().row(), 0);
  list->setFocus();
  QTest::keyClick(list, static_cast<Qt::Key>(key));
  QCOMPARE(s.window().SelectedRow(SameContentList), 0);
  QCOMPARE(s.window().RowCount(PairPathsList), 2);
  QCOMPARE(s.window().SelectedRow(PairPathsList), 0);
}

void CommandsTest::aNewSearchShowsThePairAgainOrNone_data() {
  QTest::addColumn<QString>("change");  // what happens between the pair shown and the search
  QTest::addColumn<QString>("search");  // F5, or the folder chosen ("" for the tree)
  QTest::addColumn<bool>("shownAgain");
  QTest::newRow("F5, nothing changed") << ""
                                       << "F5" << true;
  QTest::newRow("F5, a pair comes before it") << "earlier pair"
                                              << "F5" << true;
  QTest::newRow("F5, one file of the pair removed") << "remove"
                                                    << "F5" << false;
  QTest::newRow("F5, one file of the pair changed") << "change"
                                                    << "F5" << false;
  QTest::newRow("the folder above chosen") << ""
                                           << "above" << true;
  QTest::newRow("another folder chosen") << ""
                                         << "two" << false;
}

// After a search that replaces the lists (F5, another folder), PairPathsList shows the pair that
// is selected after it: the same two files, found again by their paths and selected with the
// mark on the same file, where they are still a pair; else no pair, and nothing is said that
// is not so. A path of the last lists never stays on screen.
void CommandsTest::aNewSearchShowsThePairAgainOrNone() {
  QFETCH(QString, change);
  QFETCH(QString, search);
  QFETCH(bool, shownAgain);
  TempTree tree;
  tree.File("one/b", "x");
  tree.File("one/c", "x");
  tree.File("two/d", "y");
  tree.File("two/e", "y");
  UiSession s;
  s.Choose(tree.Path("one/"));
  QVERIFY(s.ClickRow("SameContentList", 0));
  QVERIFY(s.ClickRow("PairPathsList", 1));  // the second file stays
  const std::vector<std::string> paths = s.Rows(PairPathsList);
  if (change == QLatin1String("earlier pair")) {
    tree.File("one/a1", "z");
    tree.File("one/a2", "z");
  } else if (change == QLatin1String("remove")) {
    QVERIFY(std::filesystem::remove(paths[1]));
  } else if (change == QLatin1String("change")) {
    tree.File("one/c", "w");
  }
  if (search == QLatin1String("F5")) {
    QTest::keyClick(&s.window(), Qt::Key_F5);
  } else {
    s.Choose(search == QLatin1String("above") ? Chosen(tree) : tree.Path("two/"));
  }
  QVERIFY(s.messages.empty());
  if (shownAgain) {
    QCOMPARE(s.Rows(PairPathsList), paths);
    QCOMPARE(s.window().SelectedRow(PairPathsList), 1);
    const int row = s.window().SelectedRow(SameContentList);
    QVERIFY(row >= 0);
    const Pair pair = s.commands().pairs()[row];
    QCOMPARE(FullPath(s.commands().catalogue()[pair.firstPos]), paths[0]);
    QCOMPARE(FullPath(s.commands().catalogue()[pair.secondPos]), paths[1]);
    QVERIFY(s.commands().ShowsPairOfThisSearch());
    QCOMPARE(s.commands().UnmarkedPath(), paths[0]);
    // It is this search's pair: the button acts on it, under the guard, as before.
    s.Press("DeleteButton");
    QVERIFY(!Exists(paths[0]));
    QVERIFY(Exists(paths[1]));
    return;
  }
  QCOMPARE(s.window().RowCount(PairPathsList), 0);
  QCOMPARE(s.window().SelectedRow(SameContentList), -1);
  QVERIFY(!s.commands().ShowsPairOfThisSearch());
  QCOMPARE(s.window().Description(DeleteButton),
           QStringLiteral("Löscht nichts: zuerst ein Paar unter „Dateien mit gleichem Inhalt“ "
                          "wählen. Gelöscht wird die nicht markierte Datei."));
  s.Press("DeleteButton");
  for (const char* name : {"one/b", "two/d", "two/e"}) {
    QVERIFY2(Exists(tree.Path(name)), name);
  }
  QVERIFY(s.window().Notice().startsWith(
      QStringLiteral("Nichts gelöscht: Zuerst ein Paar unter „Dateien mit gleichem Inhalt“ "
                     "wählen.\n")));
  QVERIFY(s.messages.empty());
}

void CommandsTest::everyDeletionOrder_data() {
  QTest::addColumn<std::vector<Entry>>("entries");
  QTest::addColumn<int>("maxSteps");
  QTest::addColumn<bool>("everyRow");  // else only the first, a middle and the last row
  QTest::newRow("three equal files")
      << std::vector<Entry>{{"a", "same", ""}, {"sub/b", "same", ""}, {"c", "same", ""}} << 99
      << true;
  QTest::newRow("two groups side by side")
      << std::vector<Entry>{{"a1", "alpha", ""},     {"b1", "beta", ""},
                            {"lonely", "gamma", ""}, {"sub/a2", "alpha", ""},
                            {"sub/b2", "beta", ""},  {"a3", "alpha", ""}}
      << 99 << true;
  QTest::newRow("a hard link beside a copy")
      << std::vector<Entry>{{"x", "data", ""}, {"copy", "data", ""}, {"sub/link", "", "x"}} << 99
      << true;
  // One deletion here takes 35 pairs away at once, more than are removed row by row.
  std::vector<Entry> large;
  for (int i = 0; i < 36; ++i) {
    large.push_back({"f" + std::to_string(i % 4) + "/" + std::to_string(i), "many", ""});
  }
  large.push_back({"f1/other", "other", ""});
  large.push_back({"f2/other", "other", ""});
  QTest::newRow("a large group") << large << 2 << false;
}

// Replays steps (row of SameContentList, marked path) on a fresh tree, checking after every
// deletion that exactly the unmarked file went, that the pairs left are those of the scan whose
// two files both remain, in their order, each showing its own two files, that every content
// keeps a copy, and that a second press right away deletes nothing. Then tries every next step
// a user could take.
void CommandsTest::Explore(const std::vector<Entry>& entries,
                           std::vector<std::pair<int, int>>& steps, int maxSteps, bool everyRow,
                           int& runs) {
  ++runs;
  TempTree tree;
  std::map<std::string, std::string> contentOf;  // path -> content, for every entry
  for (const Entry& entry : entries) {
    const std::string path = entry.hardLinkOf.empty() ? tree.File(entry.rel, entry.content)
                                                      : tree.HardLink(entry.hardLinkOf, entry.rel);
    contentOf[path] =
        entry.hardLinkOf.empty() ? entry.content : contentOf[tree.Path(entry.hardLinkOf)];
  }
  UiSession s;
  s.Choose(Chosen(tree));

  // The pairs as first shown: every two paths of equal content that are not one file.
  // Shown by clicking each row; for a long list read from the records the rows show.
  std::vector<ShownPair> scanned;
  const std::vector<std::string> rowNames = s.Rows(SameContentList);
  for (int row = 0; row < static_cast<int>(rowNames.size()); ++row) {
    if (everyRow) {
      QVERIFY(s.ClickRow("SameContentList", row));
      const auto paths = s.Rows(PairPathsList);
      QCOMPARE(paths.size(), std::size_t{2});
      scanned.push_back({rowNames[row], paths[0], paths[1]});
    } else {
      const Pair pair = s.commands().pairs()[row];
      const FileCatalogue& catalogue = s.commands().catalogue();
      scanned.push_back(
          {rowNames[row], FullPath(catalogue[pair.firstPos]), FullPath(catalogue[pair.secondPos])});
    }
  }
  std::set<std::pair<std::string, std::string>> expectedPairs;
  for (const auto& [p, c] : contentOf) {
    for (const auto& [q, d] : contentOf) {
      struct stat ps {
      }, qs{};
      ::stat(p.c_str(), &ps);
      ::stat(q.c_str(), &qs);
      if (p < q && c == d && ps.st_ino != qs.st_ino) {
        expectedPairs.insert({p, q});
      }
    }
  }
  std::set<std::pair<std::string, std::string>> scannedPairs;
  for (const ShownPair& pair : scanned) {
    scannedPairs.insert(std::minmax(pair.first, pair.second));
    QCOMPARE(fs::path(pair.second).filename().string(), pair.name);
  }
  QCOMPARE(scannedPairs, expectedPairs);

  std::set<std::string> alive;
  for (const auto& [path, content] : contentOf) {
    alive.insert(path);
  }
  const auto left = [&] {
    std::vector<ShownPair> pairs;
    for (const ShownPair& pair : scanned) {
      if (alive.count(pair.first) && alive.count(pair.second)) {
        pairs.push_back(pair);
      }
    }
    return pairs;
  };
  const auto names = [](const std::vector<ShownPair>& pairs) {
    std::vector<std::string> rows;
    for (const ShownPair& pair : pairs) {
      rows.push_back(pair.name);
    }
    return rows;
  };

  for (const auto& [row, marked] : steps) {
    const std::vector<ShownPair> before = left();
    QCOMPARE(s.Rows(SameContentList), names(before));
    QVERIFY(s.ClickRow("SameContentList", row));
    const ShownPair& pair = before[static_cast<std::size_t>(row)];
    QCOMPARE(s.Rows(PairPathsList), (std::vector<std::string>{pair.first, pair.second}));
    if (marked == 1) {
      QVERIFY(s.ClickRow("PairPathsList", 1));
    }
    QCOMPARE(s.window().SelectedRow(PairPathsList), marked);
    s.Press("DeleteButton");

    const std::string& doomed = marked == 0 ? pair.second : pair.first;
    QVERIFY(s.messages.empty());
    alive.erase(doomed);
    for (const auto& [path, content] : contentOf) {
      QCOMPARE(Exists(path), alive.count(path) == 1);
    }
    std::set<std::string> contentsBefore, contentsAfter;
    for (const auto& [path, content] : contentOf) {
      contentsBefore.insert(content);
      if (alive.count(path)) {
        contentsAfter.insert(content);
        QCOMPARE(ContentOf(path), content);
      }
    }
    QCOMPARE(contentsAfter, contentsBefore);
    const std::vector<ShownPair> after = left();
    QCOMPARE(s.Rows(SameContentList), names(after));
    QCOMPARE(s.commands().pairs().size(), static_cast<std::int32_t>(after.size()));
    QCOMPARE(s.window().RowCount(PairPathsList), 0);
    // No row looks chosen whose pair is not shown.
    QCOMPARE(s.window().SelectedRow(SameContentList), -1);
    QCOMPARE(s.window().RowCount(AllFilesList), static_cast<int>(entries.size()));
    QCOMPARE(s.commands().catalogue().size(), static_cast<std::int32_t>(alive.size()));
    // No path is marked now, so a second press deletes nothing.
    s.Press("DeleteButton");
    QVERIFY(s.messages.empty());
    for (const auto& [path, content] : contentOf) {
      QCOMPARE(Exists(path), alive.count(path) == 1);
    }
    QCOMPARE(s.Rows(SameContentList), names(after));
  }

  if (static_cast<int>(steps.size()) == maxSteps) {
    return;
  }
  const int rows = s.window().RowCount(SameContentList);
  std::set<int> next;
  for (int row = 0; row < rows; ++row) {
    if (everyRow || row == 0 || row == rows / 2 || row == rows - 1) {
      next.insert(row);
    }
  }
  for (int row : next) {
    for (int marked = 0; marked < 2; ++marked) {
      steps.emplace_back(row, marked);
      Explore(entries, steps, maxSteps, everyRow, runs);
      steps.pop_back();
      if (QTest::currentTestFailed()) {
        return;
      }
    }
  }
}

void CommandsTest::everyDeletionOrder() {
  QFETCH(std::vector<Entry>, entries);
  QFETCH(int, maxSteps);
  QFETCH(bool, everyRow);
  std::vector<std::pair<int, int>> steps;
  int runs = 0;
  Explore(entries, steps, maxSteps, everyRow, runs);
  QVERIFY(runs > 1);
}

void CommandsTest::changedOrVanishedFilesAreKept_data() {
  QTest::addColumn<QString>("change");
  QTest::addColumn<QString>("reason");
  QTest::newRow("kept file changed") << "change kept" << kNotEqual;
  QTest::newRow("kept file grew") << "grow kept" << kNotEqual;
  QTest::newRow("kept file deleted")
      << "remove kept" << QStringLiteral("Die Datei, die bleiben soll, ist nicht mehr vorhanden.");
  QTest::newRow("file to delete changed") << "change doomed" << kNotEqual;
  QTest::newRow("file to delete already gone")
      << "remove doomed" << QStringLiteral("Die zu löschende Datei ist nicht mehr vorhanden.");
}

// Between the scan and the press, files change behind the program's back: then nothing is
// deleted, the user is told, and the pair stays on screen as it was.
void CommandsTest::changedOrVanishedFilesAreKept() {
  QFETCH(QString, change);
  QFETCH(QString, reason);
  const std::string big(10000, 'b');
  TempTree tree;
  tree.File("a", big);
  tree.File("b", big);
  UiSession s;
  QVERIFY(s.ShowFirstPairOf(tree));
  const auto paths = s.Rows(PairPathsList);
  const std::string& kept = paths[0];
  const std::string& doomed = paths[1];
  const std::string& target = change.endsWith("kept") ? kept : doomed;
  if (change.startsWith("change")) {
    std::string other = big;
    other[5000] = 'c';
    tree.File(fs::path(target).filename().string(), other);
  } else if (change.startsWith("grow")) {
    tree.File(fs::path(target).filename().string(), big + "b");
  } else {
    fs::remove(target);
  }
  const std::string keptBefore = ContentOf(kept), doomedBefore = ContentOf(doomed);
  s.Press("DeleteButton");

  QCOMPARE(s.messages, std::vector<QString>{NotDeleted(doomed, reason)});
  QCOMPARE(ContentOf(kept), keptBefore);
  QCOMPARE(ContentOf(doomed), doomedBefore);
  QCOMPARE(Exists(kept), !change.startsWith("remove kept"));
  QCOMPARE(Exists(doomed), !change.startsWith("remove doomed"));
  QCOMPARE(s.window().RowCount(SameContentList), 1);
  QCOMPARE(s.window().SelectedRow(SameContentList), 0);
  QCOMPARE(s.Rows(PairPathsList), paths);
  QCOMPARE(s.window().SelectedRow(PairPathsList), 0);
  QCOMPARE(s.commands().catalogue().size(), 2);
  QCOMPARE(s.commands().pairs().size(), 1);
}

// The file system refuses: a folder the user may not write to. As root the press is made with
// the effective user switched to nobody, so that the refusal is the kernel's own.
void CommandsTest::writeProtectedFolderIsReported() {
  TempTree tree;
  tree.File("locked/a", "same");
  tree.File("locked/b", "same");
  ::chmod(tree.path().c_str(), 0755);
  ::chmod(tree.Path("locked/a").c_str(), 0644);
  ::chmod(tree.Path("locked/b").c_str(), 0644);
  UiSession s;
  QVERIFY(s.ShowFirstPairOf(tree));
  const auto paths = s.Rows(PairPathsList);
  ::chmod(tree.Path("locked").c_str(), 0555);
  const bool asRoot = ::geteuid() == 0;
  if (asRoot) {
    QVERIFY(::seteuid(65534) == 0);
  }
  s.Press("DeleteButton");
  if (asRoot) {
    QVERIFY(::seteuid(0) == 0);
  }
  QCOMPARE(s.messages,
           std::vector<QString>{NotDeleted(paths[1], QStringLiteral("Keine Berechtigung"))});
  QVERIFY(Exists(paths[0]));
  QVERIFY(Exists(paths[1]));
  QCOMPARE(s.window().RowCount(SameContentList), 1);
  QCOMPARE(s.Rows(PairPathsList), paths);
}

void CommandsTest::rowsHaveTheFullPathsAsToolTip() {
  TempTree tree;
  const std::string a = tree.File("a", "same");
  const std::string b = tree.File("sub/b\x01", "same");
  const std::string c = tree.File("sub/c", "other");
  // The paths as the window shows them, the control byte escaped.
  const std::map<std::string, QString> shown = {
      {a, QString::fromStdString(a)},
      {b, QString::fromStdString(tree.Path("sub/")) + QStringLiteral("b\\x01")},
      {c, QString::fromStdString(c)},
  };
  // Each name made, by the path it was made at.
  const std::map<std::string, std::string> pathOf = {{"a", a}, {"b\x01", b}, {"c", c}};
  UiSession s;
  s.Choose(Chosen(tree));
  const std::vector<std::string> files = s.Rows(AllFilesList);
  QCOMPARE(files.size(), std::size_t{3});
  for (int row = 0; row < 3; ++row) {
    QCOMPARE(s.ToolTip("AllFilesList", row), shown.at(pathOf.at(files[row])));
  }
  // Both paths of the pair, the earlier file (in the walk's order) first.
  const auto rowOf = [&](const std::string& name) {
    return static_cast<int>(std::find(files.begin(), files.end(), name) - files.begin());
  };
  const bool aFirst = rowOf("a") < rowOf("b\x01");
  const std::string earlier = aFirst ? a : b;
  const std::string later = aFirst ? b : a;
  QCOMPARE(s.ToolTip("SameContentList", 0), shown.at(earlier) + "\n" + shown.at(later));
  // The row of the deleted file (the pair's later one) keeps its name and its path; the rows
  // after it still show theirs.
  const int doomedRow = rowOf(aFirst ? "b\x01" : "a");
  const std::string doomed = later;
  const QString doomedToolTip = s.ToolTip("AllFilesList", doomedRow);
  QVERIFY(s.ClickRow("SameContentList", 0));
  s.Press("DeleteButton");
  QVERIFY(!Exists(doomed));
  QCOMPARE(s.commands().catalogue().size(), 2);
  QCOMPARE(s.Rows(AllFilesList), files);
  QCOMPARE(s.ToolTip("AllFilesList", doomedRow), doomedToolTip);
  QCOMPARE(doomedToolTip, shown.at(doomed));
  for (int row = 0; row < 3; ++row) {
    if (row != doomedRow) {
      QCOMPARE(s.ToolTip("AllFilesList", row), shown.at(pathOf.at(files[row])));
    }
  }
  QVERIFY(Exists(c));
}

// With a list that holds fewer rows than the search found, the user is told, the first rows are
// shown, and deleting still keeps rows and pairs together.
void CommandsTest::morePairsThanAListHoldsGiveAMessage() {
  TempTree tree;
  for (const char* name : {"a", "b", "c", "d"}) {
    tree.File(name, "same");  // six pairs
  }
  UiSession s(/*mostRows=*/3);
  s.Choose(Chosen(tree));
  QCOMPARE(s.messages.size(), std::size_t{2});
  QCOMPARE(s.messages[0], QStringLiteral("Die Suche fand 4 Dateien, die Liste kann aber nur 3 "
                                         "zeigen. Gezeigt werden die ersten 3 Dateien."));
  QCOMPARE(s.messages[1],
           QStringLiteral("Die Suche fand 6 Paare von Dateien gleichen Inhalts, die Liste kann "
                          "aber nur 3 zeigen. Gezeigt werden die ersten 3 Paare."));
  QCOMPARE(s.commands().pairs().size(), 6);
  QCOMPARE(s.window().RowCount(AllFilesList), 3);
  // The files in the walk's order: the three rows shown and the one left out.
  std::vector<std::string> walked = s.Rows(AllFilesList);
  for (const char* name : {"a", "b", "c", "d"}) {
    if (std::find(walked.begin(), walked.end(), name) == walked.end()) {
      walked.emplace_back(name);
    }
  }
  QCOMPARE(walked.size(), std::size_t{4});
  // Pairs by their earlier, then their later file, each named by its later one; the first 3.
  QCOMPARE(s.Rows(SameContentList), (std::vector<std::string>{walked[1], walked[2], walked[3]}));
  // Pair 0 is (w0, w1): deleting w1 takes (w0, w1), (w1, w2) and (w1, w3); (w0, w2), (w0, w3),
  // (w2, w3) stay.
  QVERIFY(s.ClickRow("SameContentList", 0));
  s.Press("DeleteButton");
  QVERIFY(!Exists(tree.Path(walked[1])));
  QCOMPARE(s.commands().pairs().size(), 3);
  QCOMPARE(s.Rows(SameContentList), (std::vector<std::string>{walked[2], walked[3], walked[3]}));
  QCOMPARE(s.window().SelectedRow(SameContentList), -1);
  QCOMPARE(s.messages.size(), std::size_t{2});
}

// The walk stops at the catalogue's limit: the first files in walk order are shown with the
// pairs among them, and the user is told.
void CommandsTest::moreFilesThanACatalogueHoldsGiveAMessage_data() {
  QTest::addColumn<int>("files");
  QTest::addColumn<bool>("told");
  QTest::newRow("as many files as it holds") << 3 << false;
  QTest::newRow("one file more") << 4 << true;
  QTest::newRow("many more, in folders") << 40 << true;
}

void CommandsTest::moreFilesThanACatalogueHoldsGiveAMessage() {
  QFETCH(int, files);
  QFETCH(bool, told);
  TempTree tree;
  for (int i = 0; i < files; ++i) {
    tree.File("f" + std::to_string(i % 3) + "/" + std::to_string(i), "same");
  }
  UiSession s(RowListModel::kMostRows, /*mostRecords=*/3);
  s.Choose(Chosen(tree));
  const std::vector<QString> expected{
      QStringLiteral("Die Suche fand mehr Dateien, als das Programm verwalten kann. Gezeigt "
                     "werden die ersten 3 Dateien und die Paare gleichen Inhalts unter ihnen.")};
  QCOMPARE(s.messages, told ? expected : std::vector<QString>{});
  QCOMPARE(s.commands().catalogue().size(), 3);
  // Three of the files made, each once.
  const std::vector<std::string> listed = s.Rows(AllFilesList);
  QCOMPARE(listed.size(), std::size_t{3});
  QCOMPARE(std::set<std::string>(listed.begin(), listed.end()).size(), std::size_t{3});
  for (const std::string& name : listed) {
    QVERIFY(!name.empty() && std::stoi(name) < files && std::to_string(std::stoi(name)) == name);
  }
  QCOMPARE(s.commands().pairs().size(), 3);  // every two of the three
  // The pairs in order, each named by its later file: (0, 1), (0, 2), (1, 2) of the rows.
  QCOMPARE(s.Rows(SameContentList), (std::vector<std::string>{listed[1], listed[2], listed[2]}));
  // The lists shown stay consistent: a deletion works on them as after any scan.
  QVERIFY(s.ClickRow("SameContentList", 0));
  const auto paths = s.Rows(PairPathsList);
  s.Press("DeleteButton");
  QVERIFY(!Exists(paths[1]));
  QVERIFY(Exists(paths[0]));
  QCOMPARE(s.commands().pairs().size(), 1);
  QCOMPARE(s.messages, told ? expected : std::vector<QString>{});  // nothing more told
}

// Memory runs out in the middle of the search: the pass that ran out gives up, the program
// goes on and says what it shows. An allocation failure is made to happen at a known point,
// the first check for a stop in the walk or in the pairing pass.
void CommandsTest::memoryRunningOutGivesAMessage_data() {
  QTest::addColumn<bool>("inPairing");
  QTest::addColumn<QString>("message");
  QTest::newRow("in the walk") << false
                               << QStringLiteral(
                                      "Der Arbeitsspeicher reichte nicht für die Suche in diesem "
                                      "Ordner. Die Listen bleiben leer.");
  QTest::newRow("in the pairing pass")
      << true
      << QStringLiteral(
             "Der Arbeitsspeicher reichte nicht, um die Dateien gleichen Inhalts zu "
             "finden. Gezeigt werden alle gefundenen Dateien, aber keine Paare.");
}

void CommandsTest::memoryRunningOutGivesAMessage() {
  QFETCH(bool, inPairing);
  QFETCH(QString, message);
  TempTree tree;
  tree.File("a", "same");
  tree.File("sub/b", "same");
  tree.File("sub/c", "other");
  UiSession s;
  s.commands().SetProgressHook([inPairing](ScanProgress& progress) {
    auto thrown = std::make_shared<std::atomic<bool>>(false);
    progress.checkpoint = [&progress, inPairing, thrown] {
      // The pairing pass counts its size groups before its first check.
      const bool pairing = progress.sizeGroups.load(std::memory_order_relaxed) > 0;
      if (pairing == inPairing && !thrown->exchange(true)) {
        throw std::bad_alloc();
      }
    };
  });
  s.Choose(Chosen(tree));
  QCOMPARE(s.messages, std::vector<QString>{message});
  QCOMPARE(s.commands().CurrentFolder(), Chosen(tree));
  QCOMPARE(s.window().RowCount(AllFilesList), inPairing ? 3 : 0);
  QCOMPARE(s.commands().catalogue().size(), inPairing ? 3 : 0);
  QCOMPARE(s.window().RowCount(SameContentList), 0);
  QCOMPARE(s.commands().pairs().size(), 0);
  // The next scan, with memory enough, shows everything again.
  s.commands().SetProgressHook({});
  s.commands().RescanCurrentFolder();
  QCOMPARE(s.messages.size(), std::size_t{1});
  QCOMPARE(s.window().RowCount(AllFilesList), 3);
  QCOMPARE(s.window().RowCount(SameContentList), 1);
}

void CommandsTest::messageBoxHasTitleAndParent() {
  MainWindow window;
  window.Open();
  QString title, text;
  QWidget* parent = nullptr;
  bool seen = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || seen) {
      return;
    }
    seen = true;
    title = box->windowTitle();
    text = box->text();
    parent = box->parentWidget();
    box->accept();
  });
  poll.start(10);
  ShowMessage(&window, QStringLiteral("Die Datei wurde nicht gelöscht.\n/x\ny"));
  QVERIFY(seen);
  QCOMPARE(title, QStringLiteral("Quorvane"));
  QCOMPARE(text, QStringLiteral("Die Datei wurde nicht gelöscht.\n/x\ny"));
  QCOMPARE(parent, &window);
}

void CommandsTest::pairPathRowsShowWholePathAndTheFileThatStays() {
  TempTree tree;
  tree.File("a.txt", "twin");
  tree.File("sub/b.txt", "twin");
  UiSession s;
  QVERIFY(s.ShowFirstPairOf(tree));
  auto* view = s.window().findChild<QAbstractItemView*>("PairPathsList");
  const auto paths = s.Rows(PairPathsList);
  QCOMPARE(paths.size(), std::size_t{2});
  QCOMPARE(RowToolTip(view, 0), Shown(paths[0]) + QStringLiteral("\nbleibt erhalten"));
  QCOMPARE(RowToolTip(view, 1), Shown(paths[1]));
  QVERIFY(s.ClickRow("PairPathsList", 1));
  QCOMPARE(RowToolTip(view, 0), Shown(paths[0]));
  QCOMPARE(RowToolTip(view, 1), Shown(paths[1]) + QStringLiteral("\nbleibt erhalten"));
  // The mark is drawn, never written into the rows.
  QCOMPARE(s.Rows(PairPathsList), paths);
  QCOMPARE(view->model()->index(1, 0).data().toString(), Shown(paths[1]));
}

void CommandsTest::deleteButtonNamesTheFileAPressDeletes_data() {
  QTest::addColumn<int>("marked");
  QTest::newRow("row 0 marked: the second file goes") << 0;
  QTest::newRow("row 1 marked: the first file goes") << 1;
}

void CommandsTest::deleteButtonNamesTheFileAPressDeletes() {
  QFETCH(int, marked);
  TempTree tree;
  tree.File("a", "twin");
  tree.File("b", "twin");
  tree.File("c", "other");
  tree.File("d", "other");
  UiSession s;
  auto* button = s.window().findChild<QWidget*>("DeleteButton");
  const QString nothing = Plain(button->toolTip());
  QVERIFY2(nothing.startsWith(QStringLiteral("Löscht nichts")), qPrintable(nothing));
  s.Choose(Chosen(tree));
  QCOMPARE(Plain(button->toolTip()), nothing);  // no pair selected yet

  QVERIFY(s.ClickRow("SameContentList", 1));
  if (marked == 1) {
    QVERIFY(s.ClickRow("PairPathsList", 1));
  }
  const auto paths = s.Rows(PairPathsList);
  const std::string doomed = paths[1 - marked], kept = paths[marked];
  QCOMPARE(Plain(button->toolTip()), QStringLiteral("Löscht:\n") + Shown(doomed) +
                                         QStringLiteral("\nBleibt erhalten:\n") + Shown(kept));
  QCOMPARE(s.window().ToolTip(DeleteButton), Plain(button->toolTip()));
  s.Press("DeleteButton");
  QVERIFY(!Exists(doomed));
  QVERIFY(Exists(kept));
  // After the deletion no path is marked, so a press deletes nothing, and the tooltip says so.
  QCOMPARE(Plain(button->toolTip()), nothing);

  // The other pair shown, then a new scan without it: its paths go, and a press deletes
  // nothing.
  QVERIFY(s.ClickRow("SameContentList", 0));
  QVERIFY(Plain(button->toolTip()).startsWith(QStringLiteral("Löscht:")));
  TempTree other;
  other.File("x", "lone");
  s.Choose(Chosen(other));
  QCOMPARE(s.window().RowCount(PairPathsList), 0);
  QCOMPARE(Plain(button->toolTip()), nothing);
}

// A folder that does not exist (typed into the chooser), one on a kernel file system, one without
// permission: the message names the folder and the reason in quorvane-find's words, and the
// lists, the caption and the folder of the search before stay, as after a cancel.
void CommandsTest::aFolderThatCannotBeSearchedIsToldAndTheListsStay_data() {
  QTest::addColumn<QString>("folder");  // below the tree, or absolute
  QTest::addColumn<QString>("reason");
  QTest::newRow("missing") << "missing/"
                           << "Ordner kann nicht gelesen werden (Datei oder Ordner nicht "
                              "vorhanden)";
  QTest::newRow("/proc") << "/proc/"
                         << "Ordner wird nicht durchsucht (Dateisystem des Kernels wie proc "
                            "oder sysfs)";
  QTest::newRow("no permission") << "locked/"
                                 << "Ordner kann nicht gelesen werden (Keine Berechtigung)";
}

void CommandsTest::aFolderThatCannotBeSearchedIsToldAndTheListsStay() {
  QFETCH(QString, folder);
  QFETCH(QString, reason);
  TempTree tree;
  tree.File("pair/a", "same");
  tree.File("pair/b", "same");
  tree.File("locked/c", "x");
  if (folder == QLatin1String("locked/")) {
    if (::geteuid() == 0) {
      QSKIP("root may list any folder (the end-to-end test runs this as nobody)");
    }
    tree.Chmod("locked", 0);
  }
  const std::string chosen =
      folder.startsWith('/') ? folder.toStdString() : tree.Path(folder.toStdString());
  UiSession s;
  s.Choose(tree.Path("pair/"));
  QVERIFY(s.ClickRow("SameContentList", 0));
  const auto files = s.Rows(AllFilesList);
  const auto pairs = s.Rows(SameContentList);
  const auto paths = s.Rows(PairPathsList);
  const QString caption = s.Caption();
  s.Choose(chosen);
  QCOMPARE(s.messages, std::vector<QString>{QStringLiteral("Der Ordner konnte nicht durchsucht "
                                                           "werden:\n") +
                                            Shown(chosen) + QStringLiteral("\n") + reason});
  QCOMPARE(s.Rows(AllFilesList), files);
  QCOMPARE(s.Rows(SameContentList), pairs);
  QCOMPARE(s.Rows(PairPathsList), paths);
  QCOMPARE(s.Caption(), caption);
  QCOMPARE(s.commands().CurrentFolder(), tree.Path("pair/"));
  // The pair shown is still this search's: it can still be acted on.
  QVERIFY(s.commands().ShowsPairOfThisSearch());
  if (folder == QLatin1String("locked/")) {
    tree.Chmod("locked", 0755);
  }
}

// What the search left out is told once the work has ended, fast as it was: by cause in the
// words of quorvane-find's warning, and each folder and file by its path in the details. F5
// tells it again.
void CommandsTest::whatASearchLeftOutIsToldOnceItEnds() {
  TempTree tree;
  tree.File("a", "same");
  tree.File("b", "same");
  const std::string longFolder = tree.Folder(std::string(251 - tree.path().size(), 'l'));
  tree.File(longFolder.substr(tree.path().size() + 1) + "/c", "same");
  UiSession s;
  s.Choose(Chosen(tree));
  const QString told = QStringLiteral(
      "Nicht alles wurde durchsucht: 1 Ordner mit zu langem Pfad.\nWelche Ordner "
      "und Dateien es sind, zeigt „Details einblenden“.");
  const QString details =
      QStringLiteral("1 Ordner mit zu langem Pfad:\n") + Shown(longFolder) + QStringLiteral("\n");
  QCOMPARE(s.messages, std::vector<QString>{told});
  QCOMPARE(s.details, std::vector<QString>{details});
  QCOMPARE(s.window().RowCount(SameContentList), 1);  // the rest was searched
  QTest::keyClick(&s.window(), Qt::Key_F5);
  QCOMPARE(s.messages, (std::vector<QString>{told, told}));
  QCOMPARE(s.details, (std::vector<QString>{details, details}));
}

// The notice at the foot of PairPathsList: the figures after a search, then what each action did
// with the figures after it, and a press that acts on nothing says so.
void CommandsTest::noticesTellTheFiguresAndWhatWasDone() {
  TempTree tree;
  tree.File("a", "1234");
  tree.File("b", "1234");
  tree.File("c", "1234");
  tree.File("d", "other");
  UiSession s;
  QCOMPARE(s.window().Notice(), QString());
  s.Choose(Chosen(tree));
  QCOMPARE(s.window().Notice(),
           QStringLiteral("4 Dateien, 3 Paare gleichen Inhalts; die zusätzlichen Kopien belegen "
                          "8 Bytes."));
  s.Press("DeleteButton");
  QCOMPARE(s.window().Notice(),
           QStringLiteral("Nichts gelöscht: Zuerst ein Paar unter „Dateien mit gleichem Inhalt“ "
                          "wählen.\n4 Dateien, 3 Paare gleichen Inhalts; die zusätzlichen Kopien "
                          "belegen 8 Bytes."));
  QVERIFY(s.ClickRow("SameContentList", 0));
  const std::string doomed = s.window().RowText(PairPathsList, 1);
  s.Press("DeleteButton");
  QVERIFY(!Exists(doomed));
  QCOMPARE(s.window().Notice(),
           QStringLiteral("Datei gelöscht: ") + Shown(doomed) +
               QStringLiteral("\n3 Dateien, 1 Paar gleichen Inhalts; die zusätzlichen Kopien "
                              "belegen 4 Bytes."));
  QVERIFY(s.messages.empty());
  // After another search no pair of the earlier one is on screen: a press says to choose one.
  QVERIFY(s.ClickRow("SameContentList", 0));
  TempTree other;
  other.File("x", "lone");
  s.Choose(Chosen(other));
  QCOMPARE(s.window().RowCount(PairPathsList), 0);
  s.Press("DeleteButton");
  QCOMPARE(s.window().Notice(),
           QStringLiteral("Nichts gelöscht: Zuerst ein Paar unter „Dateien mit gleichem Inhalt“ "
                          "wählen.\n1 Datei, 0 Paare gleichen Inhalts; die zusätzlichen Kopien "
                          "belegen 0 Bytes."));
}

// F1 opens the help, once however often it is pressed; it names the lists, the button's file,
// the keys, the commands, the version and the licence.
void CommandsTest::f1OpensTheHelp() {
  UiSession s;
  QTest::keyClick(&s.window(), Qt::Key_F1);
  QTest::keyClick(&s.window(), Qt::Key_F1);
  const auto windows = s.window().findChildren<QDialog*>(QStringLiteral("HelpWindow"));
  QCOMPARE(windows.size(), 1);
  QDialog* help = windows.front();
  QTRY_VERIFY(help->isVisible());
  QCOMPARE(help->windowTitle(), QStringLiteral("Quorvane – Hilfe"));
  auto* text = help->findChild<QPlainTextEdit*>(QStringLiteral("HelpText"));
  QVERIFY(text != nullptr);
  const QString shown = text->toPlainText();
  for (const char* part :
       {"„Alle Dateien“", "„Dateien mit gleichem Inhalt“", "„Doppelte Dateien“",
        "Die markierte Datei bleibt erhalten.", "löscht die andere, nicht markierte Datei", "Tab",
        "Pfeiltasten", "Leertaste", "Entf", "Strg+Pfeiltaste", "Umschalt+F10", "Menütaste", "F5",
        "Esc", "quorvane-find", "quorvane-rm", "quorvane-link", "Lizenz GPLv3+"}) {
    QVERIFY2(shown.contains(QString::fromUtf8(part)), part);
  }
  // The clean-up view and its keys.
  for (const char* part : {"„Aufräumen…“", "Strg+U", "Strg+Z", "„Rückgängig“"}) {
    QVERIFY2(shown.contains(QString::fromUtf8(part)), part);
  }
  QVERIFY(shown.contains(QRegularExpression(QStringLiteral("Quorvane \\d+\\.\\d+"))));
  QTest::keyClick(help, Qt::Key_Escape);
  QTRY_VERIFY(s.window().findChildren<QDialog*>(QStringLiteral("HelpWindow")).isEmpty());
}

void CommandsTest::emptyResultsShowANoteNotARow() {
  TempTree empty, single, paired;
  single.File("alone", "x");
  single.File("other", "yy");
  paired.File("a", "twin");
  paired.File("b", "twin");
  const QString noFiles = QStringLiteral("Keine Dateien gefunden.");
  const QString noPairs = QStringLiteral("Keine Dateien mit gleichem Inhalt gefunden.");
  UiSession s;
  auto* allFiles = s.window().findChild<QAbstractItemView*>("AllFilesList");
  auto* sameContent = s.window().findChild<QAbstractItemView*>("SameContentList");

  // Before the first scan: empty lists without a note.
  QCOMPARE(s.window().EmptyListText(AllFilesList), QString());
  QCOMPARE(s.window().EmptyListText(SameContentList), QString());
  QCOMPARE(InkedPixels(allFiles), 0);
  QCOMPARE(InkedPixels(sameContent), 0);

  s.Choose(Chosen(empty));
  QCOMPARE(s.window().EmptyListText(AllFilesList), noFiles);
  QCOMPARE(s.window().EmptyListText(SameContentList), noPairs);
  QVERIFY(InkedPixels(allFiles) > 20);
  QVERIFY(InkedPixels(sameContent) > 20);
  // A note, not a row: no row to count, select or delete.
  QCOMPARE(s.window().RowCount(AllFilesList), 0);
  QCOMPARE(s.window().RowCount(SameContentList), 0);
  QCOMPARE(allFiles->model()->rowCount(), 0);

  s.Choose(Chosen(single));
  QCOMPARE(s.window().EmptyListText(AllFilesList), QString());
  QCOMPARE(s.window().EmptyListText(SameContentList), noPairs);

  s.Choose(Chosen(paired));
  QCOMPARE(s.window().EmptyListText(AllFilesList), QString());
  QCOMPARE(s.window().EmptyListText(SameContentList), QString());
  // Drawn in the middle of the list, greyed; gone once rows exist.
  s.Choose(Chosen(empty));
  const QImage image = sameContent->viewport()->grab().toImage();
  // The placeholder colour, which may be translucent, over the list's background.
  const QColor note = sameContent->palette().color(QPalette::PlaceholderText);
  const QRgb base = sameContent->palette().color(QPalette::Base).rgb();
  const int grey = qRound(note.alphaF() * qGray(note.rgb()) + (1 - note.alphaF()) * qGray(base));
  QRect inked;
  bool greyInk = false;  // the text's own colour, not only its anti-aliased edges
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      if (pixel != base) {
        inked |= QRect(x, y, 1, 1);
        greyInk |= qAbs(qGray(pixel) - grey) <= 8;
      }
    }
  }
  QVERIFY(qAbs(inked.center().x() - image.width() / 2) <= 3);
  QVERIFY(qAbs(inked.center().y() - image.height() / 2) <= 3);
  QVERIFY(greyInk);
  QVERIFY(grey > qGray(sameContent->palette().color(QPalette::Text).rgb()) + 40);
  s.Choose(Chosen(paired));
  QApplication::processEvents();
  QCOMPARE(s.window().EmptyListText(SameContentList), QString());
}

void CommandsTest::namesNotInUtf8ShowAsHexAndDeleteTheRightFile() {
  // Two names that a lossy decoding would both show as "x\uFFFD.txt", and a third name that
  // differs from them only there; only the first two are a pair.
  TempTree tree;
  const std::string first = tree.File("x\xe9.txt", "twin");
  const std::string second = tree.File("x\xe8.txt", "twin");
  const std::string third = tree.File("x\xe7.txt", "other");
  UiSession s;
  QVERIFY(s.ShowFirstPairOf(tree));
  auto* view = s.window().findChild<QAbstractItemView*>("PairPathsList");
  const auto paths = s.Rows(PairPathsList);
  QCOMPARE(paths.size(), std::size_t{2});
  QVERIFY((paths[0] == first && paths[1] == second) || (paths[0] == second && paths[1] == first));
  for (int row = 0; row < 2; ++row) {
    const QString shown = view->model()->index(row, 0).data().toString();
    const QString hex =
        paths[row] == first ? QStringLiteral("/x\\xe9.txt") : QStringLiteral("/x\\xe8.txt");
    QCOMPARE(shown, QString::fromStdString(tree.path()) + hex);
    QVERIFY(RowToolTip(view, row).startsWith(shown));
  }
  auto* button = s.window().findChild<QWidget*>("DeleteButton");
  QVERIFY(s.ClickRow("PairPathsList", 1));  // row 0's file goes
  QVERIFY(Plain(button->toolTip())
              .contains(view->model()->index(0, 0).data().toString() + QLatin1Char('\n')));
  s.Press("DeleteButton");
  QVERIFY(s.messages.empty());
  QVERIFY(!Exists(paths[0]));
  QVERIFY(Exists(paths[1]));
  QVERIFY(Exists(third));
}

// F5 goes by the last scan's memory: with nothing changed it reads no byte and shows the same
// pairs; a file rewritten with its times set back (its change time moves) is read again with one
// file of the class it may join; a folder chosen anew is read whole, though its files are known.
void CommandsTest::f5ReadsOnlyWhatChanged() {
  TempTree tree;
  const std::string same = Pattern(5000, 1);
  tree.File("sub/a", same);
  tree.File("sub/b", same);
  const std::string other = tree.File("sub/c", Pattern(5000, 2));
  QTest::qWait(
      30);  // past the file clock's tick: a file changed in a scan's own tick is read again
  UiSession s;
  auto read = std::make_shared<std::atomic<std::int64_t>>(0);
  s.commands().SetProgressHook([read](ScanProgress& progress) {
    read->store(0);
    progress.checkpoint = [&progress, read] {
      read->store(std::max(read->load(), progress.compareRead.load()));
    };
  });
  s.Choose(Chosen(tree));
  QCOMPARE(s.commands().pairs().size(), 1);
  QVERIFY(read->load() >= 3 * 4096);  // every first block; the rest of the pair's files
  s.commands().RescanCurrentFolder();
  QCOMPARE(s.commands().pairs().size(), 1);
  QCOMPARE(read->load(), 0);

  struct stat before {};
  QCOMPARE(::stat(other.c_str(), &before), 0);
  tree.File("sub/c", same);
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  QCOMPARE(::utimensat(AT_FDCWD, other.c_str(), times, 0), 0);
  QTest::qWait(30);
  s.commands().RescanCurrentFolder();
  QCOMPARE(s.commands().pairs().size(), 3);
  QCOMPARE(read->load(), 2 * 5000);

  s.Choose(tree.Path("sub/"));
  QCOMPARE(s.commands().pairs().size(), 3);
  QCOMPARE(read->load(), 3 * 5000);
}

}  // namespace quorvane

int main(int argc, char** argv) {
  // Real widgets without a display, unless the test's registration chose otherwise; the
  // runtime folder Qt wants is then a private one of this run.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  char runtime[] = "/tmp/quorvane-ui-runtime-XXXXXX";
  const bool ownRuntime = qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && ::mkdtemp(runtime);
  if (ownRuntime) {
    qputenv("XDG_RUNTIME_DIR", runtime);
  }
  int result = 0;
  {
    QApplication app(argc, argv);
    quorvane::CommandsTest test;
    result = QTest::qExec(&test, argc, argv);
  }
  if (ownRuntime) {
    ::rmdir(runtime);
  }
  return result;
}

#include "commands_test.moc"
