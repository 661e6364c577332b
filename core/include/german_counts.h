// SPDX-License-Identifier: GPL-3.0-or-later
// Counts in the German wording of every message of the window and the command lines: digits
// grouped by thousands with a full stop, and the noun in the singular for exactly one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvane {

// 1234567 as "1.234.567".
std::string GroupedCount(std::int64_t n);
// "1 Datei", "12.345 Dateien": the grouped count and one or many.
std::string CountOf(std::int64_t n, std::string_view one, std::string_view many);
// "12.345 Dateien in 67 Ordnern": what a walk found so far.
std::string FilesInFolders(std::int64_t files, std::int64_t folders);
// A size for reading: "1 Byte", "999 Bytes", then one decimal with a comma in the binary units,
// "1,5 KiB", "12,3 GiB".
std::string BytesText(std::int64_t bytes);

}  // namespace quorvane
