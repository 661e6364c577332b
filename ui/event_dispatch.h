// The event loop: each control event runs its command, a close request ends the program.
#pragma once

#include "commands.h"
#include "main_window.h"

namespace quorvane {

// Runs the command that a control event stands for; events of the other controls run nothing.
void DispatchControlEvent(Commands& commands, int control);

// Takes the window's events until the user closes it, one command at a time, each to its end
// before the next; returns the exit code (0).
int RunEventLoop(MainWindow& window, Commands& commands);

}  // namespace quorvane
