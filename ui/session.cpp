// SPDX-License-Identifier: GPL-3.0-or-later
// The dispatch from control numbers to commands, and the queue that keeps them one at a time. A
// command runs inside the event handling; its long work runs on a worker thread while the event
// loop goes on (long_work.h), and input to the window is dropped meanwhile.
#include "session.h"

#include <QApplication>
#include <QKeySequence>
#include <utility>

#include "help_window.h"
#include "long_work.h"

namespace quorvane {

void DispatchControlEvent(Commands& commands, int control) {
  switch (control) {
    case ChooseFolderButton:
      commands.ChooseFolderCommand();
      break;
    case SameContentList:
      commands.ShowPair();
      break;
    case DeleteButton:
      commands.DeleteSelectedDuplicate();
      break;
    default:
      // The labels raise nothing; a row chosen in AllFilesList or PairPathsList is only marked.
      break;
  }
}

Session::Session(FolderChooser chooseFolder, MessageShower showMessage, std::int64_t mostRows,
                 std::int32_t mostRecords)
    : commands_(window_, std::move(chooseFolder), std::move(showMessage), mostRows, mostRecords) {
  QObject::connect(&window_, &MainWindow::ControlEvent, &connections_, [this](int control) {
    Run([this, control] { DispatchControlEvent(commands_, control); });
  });
  QObject::connect(&window_, &MainWindow::CloseEvent, &connections_,
                   [] { QCoreApplication::exit(0); });
  menu_ = std::make_unique<PairPathsMenu>(
      window_, commands_, [this](std::function<void()> command) { Run(std::move(command)); });
  rescanKey_ = std::make_unique<QShortcut>(QKeySequence(Qt::Key_F5), &window_);
  rescanKey_->setObjectName(QStringLiteral("RescanKey"));
  rescanKey_->setContext(Qt::WindowShortcut);
  QObject::connect(rescanKey_.get(), &QShortcut::activated, &connections_,
                   [this] { Run([this] { commands_.RescanCurrentFolder(); }); });
  // The help is no command: it changes nothing, so it needs no place in the queue.
  helpKey_ = std::make_unique<QShortcut>(QKeySequence(Qt::Key_F1), &window_);
  helpKey_->setObjectName(QStringLiteral("HelpKey"));
  helpKey_->setContext(Qt::WindowShortcut);
  QObject::connect(helpKey_.get(), &QShortcut::activated, &connections_, [this] {
    if (auto* open = window_.findChild<HelpWindow*>(QStringLiteral("HelpWindow"))) {
      open->raise();
      open->activateWindow();
      return;
    }
    auto* help = new HelpWindow(&window_);
    help->show();
  });
  window_.SetToolTip(ChooseFolderButton,
                     QStringLiteral("Einen Ordner wählen und nach Dateien mit gleichem Inhalt "
                                    "durchsuchen.\nF5: den zuletzt durchsuchten Ordner erneut "
                                    "durchsuchen."));
}

void Session::Open() {
  commands_.RefreshFileLists();
  window_.Open();
}

int Session::Exec() {
  return QApplication::exec();
}

void Session::Run(std::function<void()> command) {
  if (LongWorkRunning()) {
    return;
  }
  pending_.push_back(std::move(command));
  if (running_) {
    return;
  }
  running_ = true;
  while (!pending_.empty()) {
    const std::function<void()> next = std::move(pending_.front());
    pending_.pop_front();
    next();
  }
  running_ = false;
}

}  // namespace quorvane
