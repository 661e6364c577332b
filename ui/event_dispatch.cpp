// The dispatch from control numbers to commands, and the loop that feeds it. Commands run on
// the one thread inside the event handling, so while one runs (a long scan), no other input is
// taken; it waits in the window system's queue and comes afterwards in arrival order.
#include "event_dispatch.h"

#include <QApplication>
#include <deque>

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

int RunEventLoop(MainWindow& window, Commands& commands) {
  // The folder dialog runs an event loop of its own inside ChooseFolderCommand. An event that
  // arrives meanwhile must not start a second command inside the first: it waits here until
  // the running command has returned.
  std::deque<int> pending;
  bool running = false;
  QObject connections;  // ends both connections when the loop returns
  QObject::connect(&window, &MainWindow::ControlEvent, &connections, [&](int control) {
    pending.push_back(control);
    if (running) {
      return;
    }
    running = true;
    while (!pending.empty()) {
      const int next = pending.front();
      pending.pop_front();
      DispatchControlEvent(commands, next);
    }
    running = false;
  });
  QObject::connect(&window, &MainWindow::CloseEvent, &connections,
                   [] { QCoreApplication::exit(0); });
  return QApplication::exec();
}

}  // namespace quorvane
