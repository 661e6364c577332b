// SPDX-License-Identifier: GPL-3.0-or-later
// The kernel's side of sharing storage between two files: their extent maps (FIEMAP), and the
// deduplication call (FIDEDUPERANGE), which locks both files, compares the ranges itself and
// shares only what is identical.
#pragma once

#include <cstdint>

#include "guard_answers.h"
#include "scan_progress.h"

namespace quorvane {

// Whether the open files first and second (regular files of one size) lie in the same extents,
// each marked shared. Empty files and files that are all holes count as sharing everything.
bool ExtentsShared(int first, int second);

// Makes the first size bytes of the open file target share the storage of source, in ranges of
// at most 16 MiB, each checked for the kernel's verdict and the bytes it shared. Passed,
// FilesDiffer when the kernel found a range different, OtherFileSystem, CannotShare, Cancelled
// (between ranges; those shared stay shared, which changes no byte), or an errno. hook is called
// with GuardStep::kSharing before each range; progress gets the bytes in compareTotal and
// compareRead.
int ShareRanges(int source, int target, std::int64_t size, ScanProgress* progress,
                const GuardHook& hook);

}  // namespace quorvane
