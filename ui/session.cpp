// SPDX-License-Identifier: GPL-3.0-or-later
// The dispatch from control numbers to commands, and the queue that keeps them one at a time. A
// command runs inside the event handling; its long work runs on a worker thread while the event
// loop goes on (long_work.h), and input to the window is dropped meanwhile.
#include "session.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QKeySequence>
#include <QMessageBox>
#include <utility>

#include "clean_up_groups.h"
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
    : commands_(window_, chooseFolder, std::move(showMessage), mostRows, mostRecords),
      chooseFolder_(std::move(chooseFolder)) {
  QObject::connect(&window_, &MainWindow::ControlEvent, &connections_, [this](int control) {
    if (control == CleanUpButton) {
      Run([this] { OpenCleanUp(); });
      return;
    }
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
  cleanUpKey_ = std::make_unique<QShortcut>(QKeySequence(Qt::CTRL | Qt::Key_U), &window_);
  cleanUpKey_->setObjectName(QStringLiteral("CleanUpKey"));
  cleanUpKey_->setContext(Qt::WindowShortcut);
  QObject::connect(cleanUpKey_.get(), &QShortcut::activated, &connections_,
                   [this] { Run([this] { OpenCleanUp(); }); });
  window_.SetToolTip(CleanUpButton,
                     QStringLiteral("Alle Gruppen gleicher Dateien der Suche auf einmal "
                                    "aufräumen: eine Regel für die Datei, die bleibt, und eine "
                                    "Aktion für alle anderen.\nStrg+U"));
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

void Session::OpenCleanUp() {
  if (!cleanUp_) {
    CleanUpDialogs dialogs = cleanUpDialogs_;
    if (!dialogs.chooseFolder) {
      dialogs.chooseFolder = chooseFolder_;
    }
    if (!dialogs.showMessage) {
      dialogs.showMessage = [this](const QString& text) {
        QMessageBox::information(cleanUp_.get(), QStringLiteral("Quorvane"), text);
      };
    }
    if (!dialogs.confirm) {
      dialogs.confirm = [this](const QString& text) {
        return QMessageBox::question(cleanUp_.get(), QStringLiteral("Quorvane"), text,
                                     QMessageBox::Yes | QMessageBox::Cancel,
                                     QMessageBox::Cancel) == QMessageBox::Yes;
      };
    }
    if (!dialogs.chooseReport) {
      dialogs.chooseReport = [this](const QString& title, bool save) {
        const QString filter =
            QStringLiteral("Berichte von quorvane-find (*.json *.txt);;Alle Dateien (*)");
        // The non-native dialog, as the folder chooser's: the same on every desktop.
        const auto options = QFileDialog::DontUseNativeDialog;
        const QString path =
            save ? QFileDialog::getSaveFileName(cleanUp_.get(), title, QDir::homePath(), filter,
                                                nullptr, options)
                 : QFileDialog::getOpenFileName(cleanUp_.get(), title, QDir::homePath(), filter,
                                                nullptr, options);
        return QFile::encodeName(path).toStdString();
      };
    }
    cleanUp_ = std::make_unique<CleanUpView>(std::move(dialogs));
    cleanUp_->PlaceOver(&window_);
    QObject::connect(cleanUp_.get(), &CleanUpView::ActedOn, &connections_,
                     [this](const std::vector<ActedFile>& done, Ending ending) {
                       std::vector<std::string> paths;
                       std::vector<std::string> kept;
                       for (const ActedFile& file : done) {
                         paths.push_back(file.path);
                         kept.push_back(file.keptPath);
                       }
                       commands_.FollowCleanUp(paths, kept, ending);
                     });
    // Files put back are in no list of the search any more: a new search of its folder shows
    // them again, and the view shows its groups anew unless it shows a report.
    QObject::connect(cleanUp_.get(), &CleanUpView::Undone, &connections_, [this] {
      commands_.RescanCurrentFolder();
      if (!cleanUp_->ShowsReport()) {
        cleanUp_->Show(
            GroupsOfSearch(commands_.catalogue(), commands_.pairs(), commands_.CurrentFolder()));
      }
    });
  }
  cleanUp_->Show(
      GroupsOfSearch(commands_.catalogue(), commands_.pairs(), commands_.CurrentFolder()));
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
