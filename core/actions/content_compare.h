// SPDX-License-Identifier: GPL-3.0-or-later
// The one byte-for-byte comparison of two open files, the last word before a file of a pair is
// acted on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scan_progress.h"

namespace quorvane {

// Both files are read this much at a time, from the start.
inline constexpr std::size_t kCompareChunk = 256 * 1024;

// Reads the first size bytes of both open files, chunk by chunk, and compares them. 0 when every
// byte agrees; FilesDiffer (guard_answers.h) when one differs or a file ended early; Cancelled on a
// stop asked for between reads; or the errno of a failed read. progress, if given, receives the
// 2 * size bytes in compareTotal, what was read in compareRead and what a early answer left
// unread in compareSkipped.
int CompareFileContents(int first, int second, std::int64_t size, ScanProgress* progress);

}  // namespace quorvane
