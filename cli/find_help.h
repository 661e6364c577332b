// SPDX-License-Identifier: GPL-3.0-or-later
// The texts quorvane-find shows of itself: the usage lines after a wrong call and the help of
// --help, which the manual page follows.
#pragma once

namespace quorvane {

inline constexpr char kFindProgram[] = "quorvane-find";

extern const char kFindUsage[];
extern const char kFindHelp[];

}  // namespace quorvane
