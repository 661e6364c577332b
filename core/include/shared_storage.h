// SPDX-License-Identifier: GPL-3.0-or-later
// Whether two files already share their storage: the data of both lies in the very same extents
// of one file system (after a reflink copy, a deduplication, or quorvane-link --share).
#pragma once

#include <string_view>

#include "guard_outcome.h"

namespace quorvane {

// True when first and second lead (following links) to two different regular files of one
// size whose every extent is marked shared and is the same physical extent in both. False
// otherwise, and when either cannot be looked at or its file system does not tell (no FIEMAP).
// Relative texts are taken against ProgramFolder().
bool StorageIsShared(std::string_view first, std::string_view second);

// Whether the kernel could make the files at first and second share their storage (the ending
// kShare of ActOnDuplicate): kDone where both lie on one mount of a file system that shares
// storage between files (btrfs, XFS); kOtherFileSystem, kCannotShare or the system's error of
// looking at them otherwise, worded by NotDoneReason. A look, not a promise: the guard decides.
ActResult SharingPossible(std::string_view first, std::string_view second);

}  // namespace quorvane
