// SPDX-License-Identifier: GPL-3.0-or-later
// German counts.
#include "german_counts.h"

namespace quorvane {

std::string GroupedCount(std::int64_t n) {
  const std::string digits = std::to_string(n);
  const std::size_t first = n < 0 ? 1 : 0;  // after the minus sign
  std::string out = digits.substr(0, first);
  for (std::size_t i = first; i < digits.size(); ++i) {
    if (i > first && (digits.size() - i) % 3 == 0) {
      out.push_back('.');
    }
    out.push_back(digits[i]);
  }
  return out;
}

std::string CountOf(std::int64_t n, std::string_view one, std::string_view many) {
  std::string text = GroupedCount(n);
  text += ' ';
  text += n == 1 ? one : many;
  return text;
}

std::string FilesInFolders(std::int64_t files, std::int64_t folders) {
  // The dative plural: "in 67 Ordnern", but "in 1 Ordner".
  return CountOf(files, "Datei", "Dateien") + " in " + CountOf(folders, "Ordner", "Ordnern");
}

std::string BytesText(std::int64_t bytes) {
  if (bytes < 1024) {
    return CountOf(bytes, "Byte", "Bytes");
  }
  static constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  // Tenths of the unit, rounded; a value that rounds up to 1024 of a unit is told in the next
  // one ("1,0 MiB", not "1.024,0 KiB").
  std::size_t unit = 0;
  long double scaled = static_cast<long double>(bytes) / 1024;
  auto tenths = static_cast<std::int64_t>(scaled * 10 + 0.5L);
  while (tenths >= 10240 && unit + 1 < std::size(kUnits)) {
    scaled /= 1024;
    tenths = static_cast<std::int64_t>(scaled * 10 + 0.5L);
    ++unit;
  }
  return GroupedCount(tenths / 10) + "," + std::to_string(tenths % 10) + " " + kUnits[unit];
}

}  // namespace quorvane
