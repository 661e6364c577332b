// SPDX-License-Identifier: GPL-3.0-or-later
// The context menu on the rows of PairPathsList, opened by a right click on a row, by the menu
// key or by Shift+F10 on the current row. For the row's file: open it with the desktop's
// application, show it in the file manager, copy its path. On the row that is not marked (the
// marked file stays) also: move it to the trash, replace it by a hard link to the marked file,
// or let it share the marked file's storage, each a command run as the window's are (one at a
// time, none inside another) through Commands under the guard, but only while the paths are a
// pair of this search (a new search shows only a pair of its own); sharing is offered
// disabled, with the reason, where the two files cannot share. Opening the menu never moves the
// mark.
#pragma once

#include <QAbstractItemView>
#include <QByteArray>
#include <QMenu>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <functional>
#include <string>

namespace quorvane {

class Commands;
class MainWindow;

// The actions' object names, for tests and assistive technology. kFileItem is the menu's first,
// disabled item, which names the file the menu is for.
inline constexpr const char* kFileItem = "FileItem";
inline constexpr const char* kOpenAction = "OpenAction";
inline constexpr const char* kShowInFolderAction = "ShowInFolderAction";
inline constexpr const char* kCopyPathAction = "CopyPathAction";
inline constexpr const char* kTrashAction = "TrashAction";
inline constexpr const char* kHardLinkAction = "HardLinkAction";
inline constexpr const char* kShareAction = "ShareAction";

class PairPathsMenu : public QObject {
  Q_OBJECT

 public:
  // Runs a command as the session runs the window's: Session's command guard.
  using CommandRunner = std::function<void(std::function<void()>)>;

  PairPathsMenu(MainWindow& window, Commands& commands, CommandRunner run);
  ~PairPathsMenu() override;

  // The menu open now, or nullptr.
  QMenu* OpenMenu() const { return menu_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Opens the menu for row at global (screen) position at; nothing for a row that is not there.
  // Opened by keyboard (the menu key, Shift+F10, a keyboard's context menu event), its first
  // item is the current one, so that the keys and a screen reader start on it.
  void Open(int row, const QPoint& at, bool byKeyboard);
  // The row the keyboard is on: the current row, else the marked one; -1 when there is none.
  int KeyboardRow() const;

  MainWindow& window_;
  Commands& commands_;
  CommandRunner run_;
  QAbstractItemView* list_ = nullptr;
  QPointer<QMenu> menu_;
};

// A file: URI of path, its bytes percent-encoded (PercentEncoded).
QByteArray FileUri(const std::string& path);

// Tells the user that the desktop did not do what was asked.
using DesktopFailure = std::function<void(const QString& text)>;

// The desktop's actions on one file; failed is called when the desktop has no program for it.
void OpenWithDesktop(const std::string& path, const DesktopFailure& failed);
// org.freedesktop.FileManager1.ShowItems with the file selected; where no file manager answers
// on the session bus, the folder that holds the file is opened instead (and failed is called
// when that cannot be done either, after the menu has long closed).
void ShowInFileManager(const std::string& path, const DesktopFailure& failed);
// The clipboard gets text/uri-list (FileUri and CRLF) and the path as shown as text.
void CopyPathToClipboard(const std::string& path);

}  // namespace quorvane
