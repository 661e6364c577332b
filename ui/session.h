// SPDX-License-Identifier: GPL-3.0-or-later
// One run of the user interface: the window, the commands, and what connects them (each control
// event runs its command, F5 scans the last folder again, F1 opens the help, a close request
// ends the event loop).
// The program, the Qt Test suites and the window benchmark all run it, each with its own folder
// chooser and message display.
//
// No command runs inside another. Three guards see to it, each for one way in:
//  - the folder dialog runs an event loop of its own inside ChooseFolderCommand: a request that
//    arrives meanwhile waits in Session's queue until the running command has returned;
//  - long work (long_work.h) runs an event loop too, and drops the window's input meanwhile; a
//    request that still arrives (a key the window system delivers late) is dropped here;
//  - RunLongWork itself starts no work while another runs, for any caller outside a session.
#pragma once

#include <QObject>
#include <QShortcut>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

#include "clean_up_view.h"
#include "commands.h"
#include "main_window.h"
#include "pair_paths_menu.h"

namespace quorvane {

// Runs the command that a control event stands for; events of the other controls run nothing.
// CleanUpButton opens the clean-up view, which the session holds (Session::OpenCleanUp).
void DispatchControlEvent(Commands& commands, int control);

class Session {
 public:
  // mostRows and mostRecords as for Commands.
  Session(FolderChooser chooseFolder, MessageShower showMessage,
          std::int64_t mostRows = RowListModel::kMostRows,
          std::int32_t mostRecords = FileCatalogue::kMostRecords);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  MainWindow& window() { return window_; }
  const MainWindow& window() const { return window_; }
  Commands& commands() { return commands_; }
  const Commands& commands() const { return commands_; }

  // Fills the lists (empty before the first scan) and shows the window.
  void Open();
  // Takes the window's events until the user closes it; returns the exit code (0).
  int Exec();

  // CleanUpButton and Ctrl+U: the clean-up view on the current search, made on first use. What
  // it does to files, the main window's lists follow.
  void OpenCleanUp();
  // The view once opened, else nullptr.
  CleanUpView* cleanUpView() { return cleanUp_.get(); }
  // How the clean-up view tells its summaries, asks whether to go on (a deletion for good) and
  // for a report's file: message boxes and file dialogs over the view, and the commands' folder
  // chooser, for whatever dialogs leaves empty. Tests give their own answers.
  void SetCleanUpDialogs(CleanUpDialogs dialogs) { cleanUpDialogs_ = std::move(dialogs); }

 private:
  // Runs command now, or after the running one has returned; drops it while long work runs.
  void Run(std::function<void()> command);

  MainWindow window_;
  Commands commands_;
  QObject connections_;  // ends the window's connections before the window goes
  std::unique_ptr<QShortcut> rescanKey_;
  std::unique_ptr<QShortcut> cleanUpKey_;
  FolderChooser chooseFolder_;  // a copy of the commands' own, for the clean-up view's rule
  CleanUpDialogs cleanUpDialogs_;
  std::unique_ptr<CleanUpView> cleanUp_;
  std::unique_ptr<QShortcut> helpKey_;
  std::unique_ptr<PairPathsMenu> menu_;  // its endings run as commands, through Run
  std::deque<std::function<void()>> pending_;
  bool running_ = false;
};

}  // namespace quorvane
