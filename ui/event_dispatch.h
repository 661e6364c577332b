// The event loop: each control event runs its command, a close request ends the program.
#pragma once

#include <QShortcut>
#include <functional>

#include "commands.h"
#include "main_window.h"

namespace quorvane {

// Runs the command that a control event stands for; events of the other controls run nothing.
void DispatchControlEvent(Commands& commands, int control);

// Makes F5 in the main window call rescan, and says so in ChooseFolderButton's tooltip. The key
// lives until the caller deletes it.
QShortcut* InstallRescanKey(MainWindow& window, std::function<void()> rescan);

// Takes the window's events until the user closes it, one command at a time, each to its end
// before the next; returns the exit code (0).
int RunEventLoop(MainWindow& window, Commands& commands);

}  // namespace quorvane
