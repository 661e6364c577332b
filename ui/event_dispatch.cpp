// The dispatch from control numbers to commands, and the loop that feeds it. A command runs
// inside the event handling; its long work runs on a worker thread while this loop goes on
// (long_work.h), and input to the window is dropped meanwhile.
#include "event_dispatch.h"

#include <QApplication>
#include <QKeySequence>
#include <QShortcut>
#include <deque>
#include <memory>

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

QShortcut* InstallRescanKey(MainWindow& window, std::function<void()> rescan) {
  auto* key = new QShortcut(QKeySequence(Qt::Key_F5), &window);
  key->setObjectName(QStringLiteral("RescanKey"));
  key->setContext(Qt::WindowShortcut);
  QObject::connect(key, &QShortcut::activated, key, std::move(rescan));
  window.SetToolTip(ChooseFolderButton,
                    QStringLiteral("Einen Ordner wählen und nach Dateien mit gleichem Inhalt "
                                   "durchsuchen.\nF5: den zuletzt durchsuchten Ordner erneut "
                                   "durchsuchen."));
  return key;
}

int RunEventLoop(MainWindow& window, Commands& commands) {
  // The folder dialog runs an event loop of its own inside ChooseFolderCommand. A request that
  // arrives meanwhile must not start a second command inside the first: it waits here until
  // the running command has returned. One that arrives while long work runs is dropped.
  std::deque<std::function<void()>> pending;
  bool running = false;
  const auto run = [&](std::function<void()> command) {
    if (LongWorkRunning()) {
      return;
    }
    pending.push_back(std::move(command));
    if (running) {
      return;
    }
    running = true;
    while (!pending.empty()) {
      const std::function<void()> next = std::move(pending.front());
      pending.pop_front();
      next();
    }
    running = false;
  };
  QObject connections;  // ends the connections when the loop returns
  QObject::connect(&window, &MainWindow::ControlEvent, &connections, [&](int control) {
    run([&commands, control] { DispatchControlEvent(commands, control); });
  });
  const std::unique_ptr<QShortcut> rescanKey(
      InstallRescanKey(window, [&] { run([&commands] { commands.RescanCurrentFolder(); }); }));
  QObject::connect(&window, &MainWindow::CloseEvent, &connections,
                   [] { QCoreApplication::exit(0); });
  return QApplication::exec();
}

}  // namespace quorvane
