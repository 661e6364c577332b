// SPDX-License-Identifier: GPL-3.0-or-later
// The classes of identical files as a report lists them.
#include "reported_classes.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

namespace quorvane {

std::int64_t ExtraCopiesBytes(std::int64_t size, std::int64_t files) {
  return files < 2 ? 0 : (files - 1) * size;
}

void ReportedFilesOfClass(const FileCatalogue& catalogue, const PairList& pairs,
                          std::uint32_t start, std::vector<std::int32_t>& files) {
  pairs.FilesOfClass(start, files, [&catalogue](std::int32_t pos) {
    struct stat status {};
    return ::lstat(FullPath(catalogue[pos]).c_str(), &status) == 0 && !S_ISLNK(status.st_mode);
  });
}

std::vector<std::uint32_t> ClassesBySpace(const FileCatalogue& catalogue, const PairList& pairs) {
  // The classes must all be known before the first is written: one entry per class, not per
  // file or pair.
  std::vector<std::pair<std::int64_t, std::uint32_t>> spaced;
  std::vector<std::int32_t> files;
  pairs.ForEachClass([&](std::uint32_t start) {
    pairs.FilesOfClass(start, files);
    const std::int64_t size = files.empty() ? 0 : catalogue.SizeAt(files.front());
    spaced.emplace_back(ExtraCopiesBytes(size, static_cast<std::int64_t>(files.size())), start);
    return true;
  });
  std::stable_sort(spaced.begin(), spaced.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<std::uint32_t> classes;
  classes.reserve(spaced.size());
  for (const auto& entry : spaced) {
    classes.push_back(entry.second);
  }
  return classes;
}

}  // namespace quorvane
