// SPDX-License-Identifier: GPL-3.0-or-later
// The context menu on PairPathsList's rows, on the real window with the real commands: which
// items each row offers, how it opens (right click, menu key, Shift+F10) without moving the
// mark, and what each action does on disk, in the lists (under the model tester), on the
// clipboard, on the session bus and in a refusal's message.
#include "pair_paths_menu.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QUrl>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "loop_mount.h"
#include "main_window.h"
#include "pair_paths_delegate.h"
#include "test_tree.h"
#include "ui_session.h"

namespace quorvane {

using testing::ContentOf;
using testing::Exists;
using testing::TempTree;

// Receives what the program hands the desktop (QDesktopServices::openUrl of file: URLs).
class UrlCatcher : public QObject {
  Q_OBJECT

 public:
  std::vector<QByteArray> urls;

 public slots:
  void Open(const QUrl& url) { urls.push_back(url.toEncoded()); }
};

// A file manager on the session bus that records the items it is asked to show.
class FakeFileManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

 public:
  QStringList shown;

 public slots:
  void ShowItems(const QStringList& uris, const QString&) { shown += uris; }
};

class PairPathsMenuTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void cleanup();
  void itemsPerRowAndTheMarkStays();
  void openHandsTheDesktopTheExactFile();
  void copyPathGivesTheBytesAndTheShownText();
  void showInFolderAsksTheFileManagerOrOpensTheFolder();
  void trashActsAsADeletion();
  void theUnmarkedFileByKeyboardAlone();
  void hardLinkTakesOutOnlyThePairsOfOneFile();
  void shareKeepsThePairAndSaysSo();
  void aPairCopiedWithReflinksIsToldSoWhenShown();
  void anEndingWaitsForTheRunningCommand_data();
  void anEndingWaitsForTheRunningCommand();
  void aNewSearchLeavesNoMenuOnAnEarlierPair();
  void openAndShowWithoutAProgramAreTold();
  void sharingIsOfferedOnlyWhereItCanWork();
  void refusalsTellWhyInTheDeletionsForm_data();
  void refusalsTellWhyInTheDeletionsForm();

 private:
  QProcess bus_;
  UrlCatcher catcher_;
  std::unique_ptr<TempTree> dataHome_;

  // The home trash's folder of the moved files (or of their info files, with "info").
  std::string Trash(std::string_view part = "files") const {
    return dataHome_->path() + "/Trash/" + std::string(part) + "/";
  }
};

namespace {

QAbstractItemView* PairPaths(UiSession& s) {
  return s.window().findChild<QAbstractItemView*>(QStringLiteral("PairPathsList"));
}

QMenu* ShownMenu(UiSession& s) {
  for (QMenu* menu : s.window().findChildren<QMenu*>(QStringLiteral("PairPathsMenu"))) {
    if (menu->isVisible()) {
      return menu;
    }
  }
  return nullptr;
}

std::vector<QString> ActionNames(QMenu* menu) {
  std::vector<QString> names;
  for (QAction* action : menu->actions()) {
    if (!action->isSeparator()) {
      names.push_back(action->objectName());
    }
  }
  return names;
}

QAction* Action(QMenu* menu, const char* name) {
  for (QAction* action : menu->actions()) {
    if (action->objectName() == QLatin1String(name)) {
      return action;
    }
  }
  return nullptr;
}

enum class How { kRightClick, kMenuKey, kShiftF10 };

// Opens the menu the way a user does; right clicks go to row, keys to the current row.
QMenu* OpenMenu(UiSession& s, How how, int row = 0) {
  QAbstractItemView* list = PairPaths(s);
  switch (how) {
    case How::kRightClick: {
      // The press and release, then the context-menu event that the window system's press
      // brings (QTest's clicks bring none).
      const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
      QTest::mouseClick(list->viewport(), Qt::RightButton, {}, at);
      QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
      QApplication::sendEvent(list->viewport(), &menuEvent);
      break;
    }
    case How::kMenuKey:
      list->setFocus();
      QTest::keyClick(list, Qt::Key_Menu);
      break;
    case How::kShiftF10:
      list->setFocus();
      QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
      break;
  }
  return ShownMenu(s);
}

// A pair shown in PairPathsList, row 0 marked: d/x (row 0, stays) and k/x... in catalogue order.
void ShowFirstPair(UiSession& s, const TempTree& tree) {
  s.Choose(Chosen(tree));
  QVERIFY(s.ClickRow("SameContentList", 0));
  QCOMPARE(s.window().RowCount(PairPathsList), 2);
  QCOMPARE(s.window().SelectedRow(PairPathsList), 0);
}

// Runs the action and lets its ending (queued behind the menu) run to its end.
void Trigger(UiSession& s, const char* name, int row = 1) {
  QMenu* menu = OpenMenu(s, How::kRightClick, row);
  QVERIFY(menu != nullptr);
  QAction* action = Action(menu, name);
  QVERIFY2(action != nullptr, name);
  action->trigger();
  menu->close();
  QTest::qWait(50);
}

QString Plain(const QString& toolTip) {
  QTextDocument document;
  document.setHtml(toolTip);
  return document.toPlainText().remove(QChar(0x200B)).replace(QChar::Nbsp, QLatin1Char(' '));
}

}  // namespace

void PairPathsMenuTest::initTestCase() {
  // A session bus of the test's own, so that "Im Ordner zeigen" talks to it and to no one else.
  bus_.start(QStringLiteral("dbus-daemon"),
             {QStringLiteral("--session"), QStringLiteral("--nofork"),
              QStringLiteral("--print-address=1")});
  if (bus_.waitForStarted(5000) && bus_.waitForReadyRead(5000)) {
    const QByteArray address = bus_.readLine().trimmed();
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
  } else {
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
  }
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher_, "Open");
  dataHome_ = std::make_unique<TempTree>();
  qputenv("XDG_DATA_HOME", QByteArray::fromStdString(dataHome_->path()));
}

void PairPathsMenuTest::cleanupTestCase() {
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
  bus_.kill();
  bus_.waitForFinished(5000);
}

// Each test starts with an empty home trash, whatever the one before moved there.
void PairPathsMenuTest::cleanup() {
  std::error_code error;
  std::filesystem::remove_all(dataHome_->path() + "/Trash", error);
}

void PairPathsMenuTest::itemsPerRowAndTheMarkStays() {
  TempTree tree;
  tree.File("a", "gleich");
  tree.File("b", "gleich");
  UiSession s;
  ShowFirstPair(s, tree);
  const std::vector<QString> forAny = {kFileItem, kOpenAction, kShowInFolderAction,
                                       kCopyPathAction};
  const std::vector<QString> forUnmarked = {kFileItem,       kOpenAction,  kShowInFolderAction,
                                            kCopyPathAction, kTrashAction, kHardLinkAction,
                                            kShareAction};
  struct Way {
    How how;
    int row;
    std::vector<QString> items;
  };
  for (const Way& way : {Way{How::kRightClick, 0, forAny}, Way{How::kRightClick, 1, forUnmarked},
                         Way{How::kMenuKey, 0, forAny}, Way{How::kShiftF10, 0, forAny}}) {
    QMenu* menu = OpenMenu(s, way.how, way.row);
    QVERIFY2(menu != nullptr, "no menu opened");
    QCOMPARE(ActionNames(menu), way.items);
    // The first item names the file the menu is for, and does nothing.
    const std::string path = s.window().RowText(PairPathsList, way.row);
    QCOMPARE(menu->actions().front()->text(),
             QStringLiteral("Datei: ") + QString::fromStdString(path.substr(path.rfind('/') + 1)));
    QCOMPARE(menu->actions().front()->toolTip(), QString::fromStdString(path));
    QVERIFY(!menu->actions().front()->isEnabled());
    QCOMPARE(s.window().SelectedRow(PairPathsList), 0);
    menu->close();
  }
  // The texts, as the user reads them.
  QMenu* menu = OpenMenu(s, How::kRightClick, 1);
  QVERIFY(menu != nullptr);
  QStringList texts;
  for (QAction* action : menu->actions()) {
    if (!action->isSeparator()) {
      texts << action->text();
    }
  }
  const std::string unmarked = s.window().RowText(PairPathsList, 1);
  const QString fileItem =
      QStringLiteral("Datei: ") + QString::fromStdString(unmarked.substr(unmarked.rfind('/') + 1));
  QCOMPARE(texts, (QStringList{fileItem, "Öffnen", "Im Ordner zeigen", "Pfad kopieren",
                               "In den Papierkorb verschieben", "Durch harten Link ersetzen",
                               "Speicher teilen"}));
  menu->close();
  // Below the last row there is no file, so no menu.
  QAbstractItemView* list = PairPaths(s);
  const QPoint below(10, list->viewport()->height() - 3);
  QTest::mouseClick(list->viewport(), Qt::RightButton, {}, below);
  QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, below,
                              list->viewport()->mapToGlobal(below));
  QApplication::sendEvent(list->viewport(), &menuEvent);
  QVERIFY(ShownMenu(s) == nullptr);
  QCOMPARE(s.window().SelectedRow(PairPathsList), 0);
}

void PairPathsMenuTest::openHandsTheDesktopTheExactFile() {
  TempTree tree;
  tree.File("ein Bild ä.jpg", "gleich");
  tree.File("kopie", "gleich");
  UiSession s;
  ShowFirstPair(s, tree);
  catcher_.urls.clear();
  Trigger(s, kOpenAction, 0);
  QCOMPARE(catcher_.urls.size(), std::size_t{1});
  QCOMPARE(catcher_.urls[0], FileUri(s.window().RowText(PairPathsList, 0)));
  QVERIFY(catcher_.urls[0].endsWith("/ein%20Bild%20%C3%A4.jpg"));
  QCOMPARE(s.window().SelectedRow(PairPathsList), 0);
}

void PairPathsMenuTest::copyPathGivesTheBytesAndTheShownText() {
  TempTree tree;
  const std::string odd = "bild\xff.jpg";  // a name whose bytes are no UTF-8
  tree.File(odd, "gleich");
  tree.File("x", "gleich");
  UiSession s;
  ShowFirstPair(s, tree);
  const int row = s.window().RowText(PairPathsList, 0) == tree.Path(odd) ? 0 : 1;
  const std::string path = s.window().RowText(PairPathsList, row);
  QCOMPARE(path, tree.Path(odd));
  Trigger(s, kCopyPathAction, row);
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  QVERIFY(data != nullptr);
  QCOMPARE(data->data(QStringLiteral("text/uri-list")),
           QByteArray("file://") + QByteArray::fromStdString(tree.path()).replace(" ", "%20") +
               "/bild%FF.jpg\r\n");
  QCOMPARE(data->text(), QString::fromStdString(tree.path()) + QStringLiteral("/bild\\xff.jpg"));
  QCOMPARE(QUrl::fromEncoded(data->data(QStringLiteral("text/uri-list")).trimmed())
               .toEncoded(QUrl::FullyEncoded),
           FileUri(path));
}

void PairPathsMenuTest::showInFolderAsksTheFileManagerOrOpensTheFolder() {
  if (!QDBusConnection::sessionBus().isConnected()) {
    QSKIP("no session bus (dbus-daemon) for the test");
  }
  TempTree tree;
  tree.File("a", "gleich");
  tree.File("b", "gleich");
  UiSession s;
  ShowFirstPair(s, tree);
  const std::string path = s.window().RowText(PairPathsList, 1);

  // No file manager on the bus: the folder is opened instead.
  catcher_.urls.clear();
  Trigger(s, kShowInFolderAction, 1);
  QTRY_COMPARE(catcher_.urls.size(), std::size_t{1});
  QCOMPARE(catcher_.urls[0], FileUri(tree.path()));

  // A file manager answers: it is asked to show the file, and nothing else is opened.
  QDBusConnection other =
      QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("filemanager"));
  FakeFileManager manager;
  QVERIFY(other.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                               QDBusConnection::ExportAllSlots));
  QVERIFY(other.registerService(QStringLiteral("org.freedesktop.FileManager1")));
  catcher_.urls.clear();
  Trigger(s, kShowInFolderAction, 1);
  QTRY_COMPARE(manager.shown.size(), 1);
  QCOMPARE(manager.shown[0].toLatin1(), FileUri(path));
  QTest::qWait(100);
  QVERIFY(catcher_.urls.empty());
  other.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
  QDBusConnection::disconnectFromBus(QStringLiteral("filemanager"));
}

void PairPathsMenuTest::trashActsAsADeletion() {
  TempTree tree;
  tree.File("a", "gleich");
  tree.File("b", "gleich");
  tree.File("c", "gleich");
  UiSession s;
  ShowFirstPair(s, tree);
  QCOMPARE(s.window().RowCount(SameContentList), 3);
  const std::string doomed = s.window().RowText(PairPathsList, 1);
  const std::string kept = s.window().RowText(PairPathsList, 0);
  Trigger(s, kTrashAction, 1);
  QVERIFY(s.messages.empty());
  QVERIFY(!Exists(doomed));
  QCOMPARE(ContentOf(kept), std::string("gleich"));
  const std::string name = doomed.substr(doomed.rfind('/') + 1);
  QCOMPARE(ContentOf(Trash() + name), std::string("gleich"));
  QVERIFY(Exists(Trash("info") + name + ".trashinfo"));
  // As after a deletion: the pairs that named the file go, the pair paths are cleared.
  QCOMPARE(s.window().RowCount(SameContentList), 1);
  QCOMPARE(s.window().RowCount(PairPathsList), 0);
  QCOMPARE(s.window().RowCount(AllFilesList), 3);  // the row stays until the next scan
}

void PairPathsMenuTest::theUnmarkedFileByKeyboardAlone() {
  TempTree tree;
  tree.File("a", "gleich");
  tree.File("b", "gleich");
  UiSession s;
  ShowFirstPair(s, tree);
  QAbstractItemView* list = PairPaths(s);
  list->setFocus();
  const std::string first = s.window().RowText(PairPathsList, 0);
  const std::string second = s.window().RowText(PairPathsList, 1);
  QSignalSpy events(&s.window(), &MainWindow::ControlEvent);
  // Ctrl with the moving keys takes the focus frame to a row and leaves the mark; Space marks
  // the row under the frame, a choice of the user's.
  struct Step {
    QKeyCombination keys;
    int current;
    int marked;
    int events;
  };
  for (const Step& step : {Step{Qt::ControlModifier | Qt::Key_Down, 1, 0, 0},
                           Step{Qt::ControlModifier | Qt::Key_Home, 0, 0, 0},
                           Step{Qt::ControlModifier | Qt::Key_PageDown, 1, 0, 0},
                           Step{QKeyCombination(Qt::Key_Space), 1, 1, 1},
                           Step{Qt::ControlModifier | Qt::Key_Up, 0, 1, 1}}) {
    QTest::keyClick(list, step.keys.key(), step.keys.keyboardModifiers());
    QCOMPARE(list->currentIndex().row(), step.current);
    QCOMPARE(s.window().SelectedRow(PairPathsList), step.marked);
    QCOMPARE(events.size(), step.events);
  }
  // The menu key opens the menu of the row under the frame, the file that is not marked, with
  // its endings; Down and Return move it to the trash.
  QTest::keyClick(list, Qt::Key_Menu);
  QMenu* menu = ShownMenu(s);
  QVERIFY(menu != nullptr);
  QCOMPARE(ActionNames(menu),
           (std::vector<QString>{kFileItem, kOpenAction, kShowInFolderAction, kCopyPathAction,
                                 kTrashAction, kHardLinkAction, kShareAction}));
  while (menu->activeAction() != nullptr &&
         menu->activeAction()->objectName() != QLatin1String(kTrashAction)) {
    QTest::keyClick(menu, Qt::Key_Down);
  }
  QVERIFY(menu->activeAction() != nullptr);
  QTest::keyClick(menu, Qt::Key_Return);
  QTRY_VERIFY(!Exists(first));
  QVERIFY(s.messages.empty());
  QCOMPARE(ContentOf(second), std::string("gleich"));
  const std::string name = first.substr(first.rfind('/') + 1);
  QCOMPARE(ContentOf(Trash() + name), std::string("gleich"));
  QCOMPARE(s.window().RowCount(SameContentList), 0);
}

void PairPathsMenuTest::hardLinkTakesOutOnlyThePairsOfOneFile() {
  TempTree tree;
  tree.File("a", "gleich");
  tree.File("b", "gleich");
  tree.File("c", "gleich");
  UiSession s;
  ShowFirstPair(s, tree);
  const std::string doomed = s.window().RowText(PairPathsList, 1);
  const std::string kept = s.window().RowText(PairPathsList, 0);
  Trigger(s, kHardLinkAction, 1);
  QVERIFY(s.messages.empty());
  struct stat a {
  }, b{};
  QCOMPARE(::stat(doomed.c_str(), &a), 0);
  QCOMPARE(::stat(kept.c_str(), &b), 0);
  QCOMPARE(a.st_ino, b.st_ino);
  // Of the three pairs, the one of the two names of one file goes; both pairs with the third
  // file stay, and every record stays.
  QCOMPARE(s.window().RowCount(SameContentList), 2);
  QCOMPARE(s.window().RowCount(AllFilesList), 3);
  QCOMPARE(s.commands().catalogue().size(), 3);
  for (int row = 0; row < 2; ++row) {
    const Pair pair = s.commands().pairs()[row];
    const std::string first = FullPath(s.commands().catalogue()[pair.firstPos]);
    const std::string second = FullPath(s.commands().catalogue()[pair.secondPos]);
    std::string third;
    for (const char* name : {"a", "b", "c"}) {
      if (tree.Path(name) != doomed && tree.Path(name) != kept) {
        third = tree.Path(name);
      }
    }
    QVERIFY(first == third || second == third);
    QVERIFY(first != second);
  }
  QCOMPARE(s.window().RowCount(PairPathsList), 0);
}

void PairPathsMenuTest::shareKeepsThePairAndSaysSo() {
  testing::LoopMount mount(testing::FileSystemKind::kBtrfs);
  if (!mount.mounted()) {
    QSKIP(qPrintable(QStringLiteral("btrfs: ") + QString::fromStdString(mount.reason())));
  }
  TempTree tree(mount.path());
  const std::string bytes = testing::Pattern(200 * 1024);
  tree.File("a", bytes);
  tree.File("b", bytes);
  UiSession s;
  ShowFirstPair(s, tree);
  QVERIFY(!s.commands().PairSharesStorage());
  const QString note = QStringLiteral("Die beiden Dateien teilen ihren Speicher.");
  QVERIFY(!s.window().ToolTip(DeleteButton).contains(note));
  struct stat before {};
  QCOMPARE(::stat(tree.Path("b").c_str(), &before), 0);
  Trigger(s, kShareAction, 1);
  QVERIFY2(s.messages.empty(), qPrintable(s.messages.empty() ? QString() : s.messages[0]));
  struct stat after {};
  QCOMPARE(::stat(tree.Path("b").c_str(), &after), 0);
  QCOMPARE(after.st_ino, before.st_ino);
  QVERIFY(ContentOf(tree.Path("b")) == bytes);
  // The pair stays with its paths; the button's tooltip and the rows say the storage is one.
  QCOMPARE(s.window().RowCount(SameContentList), 1);
  QCOMPARE(s.window().RowCount(PairPathsList), 2);
  QVERIFY(s.commands().PairSharesStorage());
  QVERIFY(s.window().ToolTip(DeleteButton).contains(note));
  QAbstractItemView* list = PairPaths(s);
  for (int row = 0; row < 2; ++row) {
    QVERIFY(
        Plain(PairPathsDelegate::RowToolTip(*list, list->model()->index(row, 0))).endsWith(note));
  }
  // Shown again, the pair is found sharing by its extents, looked at off the window's thread.
  QVERIFY(s.ClickRow("SameContentList", 0));
  QTRY_VERIFY(s.commands().PairSharesStorage());
  QVERIFY(s.window().ToolTip(DeleteButton).contains(note));
  // Sharing again is told that there is nothing to share.
  Trigger(s, kShareAction, 1);
  QCOMPARE(s.messages.size(), std::size_t{1});
  QVERIFY(
      s.messages[0].endsWith(QStringLiteral("Die beiden Dateien teilen ihren Speicher bereits.")));
}

// A copy made with reflinks (cp --reflink) shares its storage from the start: the scan finds the
// pair, and showing it says so.
void PairPathsMenuTest::aPairCopiedWithReflinksIsToldSoWhenShown() {
  testing::LoopMount mount(testing::FileSystemKind::kXfs);
  if (!mount.mounted()) {
    QSKIP(qPrintable(QStringLiteral("xfs: ") + QString::fromStdString(mount.reason())));
  }
  TempTree tree(mount.path());
  tree.File("original", testing::Pattern(100 * 1024));
  QCOMPARE(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("--reflink=always"),
                                                    QString::fromStdString(tree.Path("original")),
                                                    QString::fromStdString(tree.Path("copy"))}),
           0);
  UiSession s;
  ShowFirstPair(s, tree);
  QTRY_VERIFY(s.commands().PairSharesStorage());
  QVERIFY(s.window()
              .ToolTip(DeleteButton)
              .contains(QStringLiteral("Die beiden Dateien teilen ihren Speicher.")));
}

void PairPathsMenuTest::anEndingWaitsForTheRunningCommand_data() {
  QTest::addColumn<bool>("otherFolder");
  QTest::newRow("the folder dialog cancelled") << false;
  QTest::newRow("another folder chosen") << true;
}

// An ending chosen in the menu while another command runs (here the folder dialog, whose event
// loop turns meanwhile) waits until that command has returned, and then acts only on the file
// the menu was opened on, while the commands still show its pair.
void PairPathsMenuTest::anEndingWaitsForTheRunningCommand() {
  QFETCH(bool, otherFolder);
  TempTree tree;
  tree.File("a", "gleich");
  tree.File("b", "gleich");
  TempTree other;
  other.File("c", "anders");
  other.File("d", "anders");
  UiSession s;
  ShowFirstPair(s, tree);
  const std::string doomed = s.window().RowText(PairPathsList, 1);
  const std::string kept = s.window().RowText(PairPathsList, 0);
  QMenu* menu = OpenMenu(s, How::kRightClick, 1);
  QVERIFY(menu != nullptr);
  QAction* trash = Action(menu, kTrashAction);
  QVERIFY(trash != nullptr);
  trash->trigger();
  menu->close();
  bool actedDuringTheDialog = false;
  s.whileChoosing = [&] {
    QTest::qWait(50);
    actedDuringTheDialog = !Exists(doomed);
  };
  s.Choose(otherFolder ? Chosen(other) : std::string());
  s.whileChoosing = {};
  QTest::qWait(50);
  QVERIFY2(!actedDuringTheDialog, "the ending ran inside the folder command");
  QVERIFY(s.messages.empty());
  QCOMPARE(ContentOf(kept), std::string("gleich"));
  // Cancelled, the pair is still the one shown, and the ending that waited acts on it; after
  // another folder's scan it has no file of the menu's pair to act on.
  QCOMPARE(Exists(doomed), otherFolder);
  for (const char* name : {"c", "d"}) {
    QCOMPARE(ContentOf(other.Path(name)), std::string("anders"));
  }
}

// No pair of an earlier search stays on screen after a search that does not hold it, so no
// menu acts on its files; the delete button says it deletes nothing. A pair of this search chosen
// has its menu again, and the same pair after F5 too.
void PairPathsMenuTest::aNewSearchLeavesNoMenuOnAnEarlierPair() {
  TempTree tree;
  tree.File("one/a", "x");
  tree.File("one/b", "x");
  tree.File("two/c", "y");
  tree.File("two/d", "y");
  UiSession s;
  s.Choose(tree.Path("one/"));
  QVERIFY(s.ClickRow("SameContentList", 0));
  s.Choose(tree.Path("two/"));
  QCOMPARE(s.window().RowCount(PairPathsList), 0);
  for (const How how : {How::kMenuKey, How::kShiftF10}) {
    QCOMPARE(OpenMenu(s, how), nullptr);
  }
  QVERIFY(s.window()
              .Description(DeleteButton)
              .startsWith(QStringLiteral("Löscht nichts: zuerst ein Paar unter „Dateien mit "
                                         "gleichem Inhalt“ wählen.")));
  // A pair of this search chosen: its menu acts, and after F5 it is still the pair shown.
  QVERIFY(s.ClickRow("SameContentList", 0));
  QTest::keyClick(&s.window(), Qt::Key_F5);
  QCOMPARE(s.window().RowCount(PairPathsList), 2);
  QMenu* menu = OpenMenu(s, How::kRightClick, 1);
  QVERIFY(menu != nullptr && Action(menu, kTrashAction) != nullptr);
  menu->close();
}

// Where the desktop has no program for a file or a folder, the user is told so in German, not
// only on standard error.
void PairPathsMenuTest::openAndShowWithoutAProgramAreTold() {
  TempTree tree;
  tree.File("a", "gleich");
  tree.File("b", "gleich");
  TempTree emptyPath;
  UiSession s;
  ShowFirstPair(s, tree);
  const std::string path = s.window().RowText(PairPathsList, 0);
  // No handler of the program's own, no desktop named, no xdg-open to be found.
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
  const QByteArray savedPath = qgetenv("PATH");
  const QByteArray savedDesktop = qgetenv("XDG_CURRENT_DESKTOP");
  qputenv("PATH", QByteArray::fromStdString(emptyPath.path()));
  qunsetenv("XDG_CURRENT_DESKTOP");
  Trigger(s, kOpenAction, 0);
  QTRY_COMPARE(s.messages.size(), std::size_t{1});
  QCOMPARE(s.messages[0], QStringLiteral("Die Datei wurde nicht geöffnet:\n") +
                              QString::fromStdString(path) +
                              QStringLiteral("\nDer Desktop nennt kein Programm, das sie öffnen "
                                             "kann."));
  Trigger(s, kShowInFolderAction, 0);  // no file manager on the test's bus either
  QTRY_COMPARE(s.messages.size(), std::size_t{2});
  QCOMPARE(s.messages[1], QStringLiteral("Der Ordner wurde nicht gezeigt:\n") +
                              QString::fromStdString(tree.path()) +
                              QStringLiteral("\nDer Desktop nennt keinen Dateimanager und kein "
                                             "Programm, das ihn zeigen kann."));
  qputenv("PATH", savedPath);
  if (!savedDesktop.isEmpty()) {
    qputenv("XDG_CURRENT_DESKTOP", savedDesktop);
  }
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher_, "Open");
}

// "Speicher teilen" where the files' file system cannot share (the temporary folder's, ext4 or
// tmpfs, or two file systems): shown disabled, with what it is and why not here in its tooltip;
// on btrfs offered, with what it is.
void PairPathsMenuTest::sharingIsOfferedOnlyWhereItCanWork() {
  const QString explained =
      QStringLiteral("Beide Dateien behalten ihren Namen und belegen den Platz nur einmal.");
  {
    TempTree tree;
    tree.File("a", "gleich");
    tree.File("b", "gleich");
    QProcess stat;
    stat.start(QStringLiteral("stat"), {QStringLiteral("-f"), QStringLiteral("-c"),
                                        QStringLiteral("%T"), QString::fromStdString(tree.path())});
    stat.waitForFinished();
    const QByteArray type = stat.readAllStandardOutput().trimmed();
    if (type == "btrfs" || type == "xfs") {
      QSKIP("the temporary folder's file system can share storage");
    }
    UiSession s;
    ShowFirstPair(s, tree);
    QTRY_VERIFY(s.commands().PairSharingPossible().has_value());
    QMenu* menu = OpenMenu(s, How::kRightClick, 1);
    QVERIFY(menu != nullptr);
    QAction* share = Action(menu, kShareAction);
    QVERIFY(share != nullptr);
    QVERIFY(!share->isEnabled());
    QCOMPARE(share->toolTip(), explained + QStringLiteral("\nHier nicht möglich: Das Dateisystem "
                                                          "kann keinen Speicher zwischen Dateien "
                                                          "teilen."));
    QVERIFY(Action(menu, kTrashAction)->isEnabled());
    menu->close();
  }
  testing::LoopMount mount(testing::FileSystemKind::kBtrfs);
  if (!mount.mounted()) {
    QSKIP(qPrintable(QStringLiteral("btrfs: ") + QString::fromStdString(mount.reason())));
  }
  TempTree tree(mount.path());
  tree.File("a", "gleich");
  tree.File("b", "gleich");
  UiSession s;
  ShowFirstPair(s, tree);
  QTRY_VERIFY(s.commands().PairSharingPossible().has_value());
  QMenu* menu = OpenMenu(s, How::kRightClick, 1);
  QVERIFY(menu != nullptr);
  QVERIFY(Action(menu, kShareAction)->isEnabled());
  QCOMPARE(Action(menu, kShareAction)->toolTip(), explained);
  menu->close();
}

void PairPathsMenuTest::refusalsTellWhyInTheDeletionsForm_data() {
  QTest::addColumn<QString>("action");
  QTest::addColumn<QString>("headline");
  QTest::addColumn<QString>("reason");
  QTest::newRow("trash of a changed file")
      << kTrashAction << "Die Datei wurde nicht in den Papierkorb verschoben."
      << "Die beiden Dateien sind nicht mehr gleich.";
  QTest::newRow("hard link to a changed file")
      << kHardLinkAction << "Die Datei wurde nicht ersetzt."
      << "Die beiden Dateien sind nicht mehr gleich.";
  // Sharing where the file system cannot is not offered (sharingIsOfferedOnlyWhereItCanWork);
  // the guard's own refusal of it has its test in the core.
}

void PairPathsMenuTest::refusalsTellWhyInTheDeletionsForm() {
  QFETCH(QString, action);
  QFETCH(QString, headline);
  QFETCH(QString, reason);
  TempTree tree;
  tree.File("a", "gleich");
  tree.File("b", "gleich");
  UiSession s;
  ShowFirstPair(s, tree);
  const std::string doomed = s.window().RowText(PairPathsList, 1);
  tree.File(doomed.substr(tree.path().size() + 1), "anders");
  struct stat before {};
  QCOMPARE(::stat(doomed.c_str(), &before), 0);
  Trigger(s, action.toLatin1().constData(), 1);
  QCOMPARE(s.messages.size(), std::size_t{1});
  QCOMPARE(s.messages[0], headline + QStringLiteral("\n") + QString::fromStdString(doomed) +
                              QStringLiteral("\n") + reason);
  struct stat after {};
  QCOMPARE(::stat(doomed.c_str(), &after), 0);
  QCOMPARE(after.st_ino, before.st_ino);
  QCOMPARE(s.window().RowCount(SameContentList), 1);
  QCOMPARE(s.window().RowCount(PairPathsList), 2);
}

}  // namespace quorvane

QTEST_MAIN(quorvane::PairPathsMenuTest)
#include "pair_paths_menu_test.moc"
