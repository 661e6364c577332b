// SPDX-License-Identifier: GPL-3.0-or-later
// What start-up checks before Qt is touched: whether there is a display to open a window on.
#pragma once

#include <optional>
#include <string>

namespace quorvane {

// Why no window can be opened, as one German sentence; nothing when a display is reachable or
// another Qt platform (offscreen, wayland, ...) was asked for. Qt itself aborts the process
// when its platform cannot start, so this is asked before QApplication exists.
std::optional<std::string> DisplayProblem(int argc, char** argv);

}  // namespace quorvane
