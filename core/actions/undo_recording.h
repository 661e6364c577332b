// SPDX-License-Identifier: GPL-3.0-or-later
// How the guard fills an undo record (undo.h) while it holds the compared files open.
#pragma once

#include <sys/stat.h>

#include <string>

#include "undo.h"

namespace quorvane {

// Fills record before the ending acts: the entry name of the open folder folder (whose path is
// path), what it is (entry, a link as a link), the compared file open as doomedFd with its
// status doomed (mode, owner, times, extended attributes), and the kept file's path and status
// at the comparison.
void RecordBeforeActing(UndoRecord& record, Ending ending, int folder, const std::string& name,
                        const std::string& path, const struct stat& entry, int doomedFd,
                        const struct stat& doomed, const std::string& keptPath,
                        const struct stat& kept);

// After the ending: the kept file's change time as the ending left it (a hard link to it
// changes it), where its size and modification time are still those compared.
void RecordKeptAfterActing(UndoRecord& record, int keptFd);

}  // namespace quorvane
