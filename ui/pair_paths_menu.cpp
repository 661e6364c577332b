// SPDX-License-Identifier: GPL-3.0-or-later
// The menu is a popup, not a modal loop, so the window keeps painting and a test can reach its
// actions; an ending runs once the menu has closed, on the next turn of the event loop.
#include "pair_paths_menu.h"

#include <QAbstractItemView>
#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <utility>

#include "commands.h"
#include "display_text.h"
#include "list_control.h"
#include "long_work.h"
#include "main_window.h"
#include "percent_encoding.h"
#include "safe_delete.h"

namespace quorvane {
namespace {

// Offers a popup menu for one row of a list and carries out the chosen action on that row's file.
// An event filter on the list and its viewport turns right clicks and menu keys into a row and a
// screen position, from which the menu is built. The plain actions call the free functions here,
// which pass the file to the desktop, the session bus or the clipboard; the endings go through
// Commands after a second look at the rows. Actions hold their own copy of the path, so later row
// changes cannot redirect them.
std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  // "/a/b.txt" gives "/a"; "/b.txt" has its slash at 0 and gives "/", where the bare substr would
  // give an empty string.
  return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

bool OpenUri(const QByteArray& uri) {
  return QDesktopServices::openUrl(QUrl::fromEncoded(uri, QUrl::StrictMode));
}

const QString kNotOpened = QStringLiteral(
    "Die Datei wurde nicht geöffnet:\n%1\nDer Desktop nennt kein Programm, das sie öffnen "
    "kann.");
const QString kFolderNotShown = QStringLiteral(
    "Der Ordner wurde nicht gezeigt:\n%1\nDer Desktop nennt keinen Dateimanager und kein "
    "Programm, das ihn zeigen kann.");

// Sharing storage in plain words, for the item's tooltip.
const QString kShareExplained =
    QStringLiteral("Beide Dateien behalten ihren Namen und belegen den Platz nur einmal.");

}  // namespace

QByteArray FileUri(const std::string& path) {
  return QByteArray("file://") + QByteArray::fromStdString(PercentEncoded(path));
}

void OpenWithDesktop(const std::string& path, const DesktopFailure& failed) {
  if (!OpenUri(FileUri(path))) {
    failed(kNotOpened.arg(DisplayText(path)));
  }
}

void ShowInFileManager(const std::string& path, const DesktopFailure& failed) {
  const std::string folderPath = FolderOf(path);
  const QByteArray folder = FileUri(folderPath);
  const auto openFolder = [folder, folderPath, failed] {
    if (!OpenUri(folder)) {
      failed(kFolderNotShown.arg(DisplayText(folderPath)));
    }
  };
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    openFolder();
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"),
      QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  call << QStringList{QString::fromLatin1(FileUri(path))} << QString();
  // Asked without waiting, so that a file manager slow to start holds nothing up; the folder is
  // opened only when no file manager takes the call.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), qApp);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, qApp,
                   [watcher, openFolder](QDBusPendingCallWatcher*) {
                     if (watcher->isError()) {
                       openFolder();
                     }
                     watcher->deleteLater();
                   });
}

void CopyPathToClipboard(const std::string& path) {
  auto* data = new QMimeData;
  data->setData(QStringLiteral("text/uri-list"), FileUri(path) + "\r\n");
  // The text may differ from the file's real bytes when the name is not valid UTF-8; the URI keeps
  // them.
  data->setText(DisplayText(path));
  // The clipboard takes ownership of data.
  QGuiApplication::clipboard()->setMimeData(data);
}

PairPathsMenu::PairPathsMenu(MainWindow& window, Commands& commands, CommandRunner run)
    : window_(window), commands_(commands), run_(std::move(run)) {
  list_ = window_.findChild<QAbstractItemView*>(QStringLiteral("PairPathsList"));
  if (list_ != nullptr) {
    list_->installEventFilter(this);
    list_->viewport()->installEventFilter(this);
  }
}

PairPathsMenu::~PairPathsMenu() {
  // The menu's parent is the list, which can outlive this object; the pointer is already null if
  // the menu has closed and been deleted.
  delete menu_;
}

// Needs a non-null list_, which eventFilter checks before calling.
int PairPathsMenu::KeyboardRow() const {
  const QModelIndex current = list_->currentIndex();
  if (current.isValid()) {
    return current.row();
  }
  return window_.SelectedRow(PairPathsList);
}

bool PairPathsMenu::eventFilter(QObject* watched, QEvent* event) {
  if (list_ == nullptr || (watched != list_ && watched != list_->viewport())) {
    return false;
  }
  if (event->type() == QEvent::ContextMenu) {
    auto* menuEvent = static_cast<QContextMenuEvent*>(event);
    int row = -1;
    QPoint at = menuEvent->globalPos();
    if (menuEvent->reason() == QContextMenuEvent::Mouse) {
      // indexAt expects viewport coordinates, while pos() is relative to the widget that got the
      // event. With the viewport at (1, 1) in the list, the list's (10, 10) becomes (9, 9).
      const QPoint inViewport = watched == list_->viewport()
                                    ? menuEvent->pos()
                                    : list_->viewport()->mapFrom(list_, menuEvent->pos());
      const QModelIndex index = list_->indexAt(inViewport);
      row = index.isValid() ? index.row() : -1;
    } else {
      row = KeyboardRow();
      if (row >= 0) {
        at = list_->viewport()->mapToGlobal(
            list_->visualRect(list_->model()->index(row, 0)).bottomLeft());
      }
    }
    Open(row, at, menuEvent->reason() != QContextMenuEvent::Mouse);
    return true;
  }
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool menuKey = key->key() == Qt::Key_Menu && key->modifiers() == Qt::NoModifier;
    const bool shiftF10 = key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier;
    if (menuKey || shiftF10) {
      const int row = KeyboardRow();
      if (row >= 0) {
        Open(row,
             list_->viewport()->mapToGlobal(
                 list_->visualRect(list_->model()->index(row, 0)).bottomLeft()),
             true);
      }
      // The key is consumed even when there is no row to open a menu for.
      return true;
    }
  }
  return false;
}

void PairPathsMenu::Open(int row, const QPoint& at, bool byKeyboard) {
  if (row < 0 || row >= window_.RowCount(PairPathsList) || LongWorkRunning()) {
    return;
  }
  delete menu_;
  menu_ = new QMenu(list_);
  menu_->setObjectName(QStringLiteral("PairPathsMenu"));
  menu_->setAttribute(Qt::WA_DeleteOnClose);
  const std::string path = window_.RowText(PairPathsList, row);
  menu_->setAccessibleName(DisplayText(path));
  menu_->setToolTipsVisible(true);
  // What the menu is for, said first: the file's name, and its whole path on a second look.
  const std::string name = path.substr(path.rfind('/') + 1);
  QAction* heading = menu_->addAction(QStringLiteral("Datei: ") + DisplayText(name));
  heading->setObjectName(QString::fromLatin1(kFileItem));
  heading->setToolTip(DisplayText(path));
  heading->setEnabled(false);
  menu_->addSeparator();
  const auto add = [this](const char* name, const QString& text, auto act) {
    QAction* action = menu_->addAction(text);
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, act);
    return action;
  };
  // The desktop answers after the menu has gone; the message waits for the next turn.
  const DesktopFailure failed = [this](const QString& text) {
    QTimer::singleShot(0, this, [this, text] { commands_.Tell(text); });
  };
  add(kOpenAction, QStringLiteral("Öffnen"), [path, failed] { OpenWithDesktop(path, failed); });
  add(kShowInFolderAction, QStringLiteral("Im Ordner zeigen"),
      [path, failed] { ShowInFileManager(path, failed); });
  add(kCopyPathAction, QStringLiteral("Pfad kopieren"), [path] { CopyPathToClipboard(path); });
  const int marked = window_.SelectedRow(PairPathsList);
  const std::string doomed = commands_.UnmarkedPath();
  if (commands_.ShowsPairOfThisSearch() && marked >= 0 && row != marked &&
      window_.RowCount(PairPathsList) == 2 && !doomed.empty()) {
    menu_->addSeparator();
    // The ending starts once the menu is gone: its progress dialog and messages are modal. It
    // waits for a command still running, and acts only if the commands' unmarked file is still
    // the one the menu was opened on.
    const auto later = [this, doomed](Ending ending) {
      return [this, doomed, ending] {
        QTimer::singleShot(0, this, [this, doomed, ending] {
          run_([this, doomed, ending] {
            if (commands_.UnmarkedPath() == doomed) {
              commands_.ActOnUnmarkedFile(ending);
            }
          });
        });
      };
    };
    add(kTrashAction, QStringLiteral("In den Papierkorb verschieben"), later(Ending::kTrash));
    add(kHardLinkAction, QStringLiteral("Durch harten Link ersetzen"), later(Ending::kHardLink));
    QAction* share = add(kShareAction, QStringLiteral("Speicher teilen"), later(Ending::kShare));
    // Offered where it can work; elsewhere shown with the reason, so that the user learns what
    // it is and why not here. Until the look has answered the guard decides.
    const std::optional<ActResult> possible = commands_.PairSharingPossible();
    if (possible && !possible->done()) {
      share->setEnabled(false);
      share->setToolTip(kShareExplained + QStringLiteral("\nHier nicht möglich: ") +
                        QString::fromStdString(NotDoneReason(*possible, Ending::kShare)));
    } else {
      share->setToolTip(kShareExplained);
    }
  }
  menu_->popup(at);
  if (byKeyboard) {
    for (QAction* action : menu_->actions()) {
      if (action->isEnabled() && !action->isSeparator()) {
        menu_->setActiveAction(action);
        break;
      }
    }
  }
}

}  // namespace quorvane
