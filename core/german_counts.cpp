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

}  // namespace quorvane
