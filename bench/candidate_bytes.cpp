// SPDX-License-Identifier: GPL-3.0-or-later
// Counts hard links once, by device and inode, as every tool in the benchmark does.
#include "candidate_bytes.h"

#include <filesystem>
#include <map>
#include <set>
#include <system_error>
#include <utility>

#include <sys/stat.h>

namespace quorvane::bench {

// Walks the tree once, tallying files by size, and only then sums the sizes held by two or more.
// The results are added to totals, which is not reset here.
bool CountCandidates(const std::string& root, CandidateTotals& totals) {
  std::error_code ec;
  std::filesystem::recursive_directory_iterator it(root, ec), end;
  if (ec)
    return false;
  std::map<std::int64_t, std::int64_t> countBySize;
  std::set<std::pair<dev_t, ino_t>> seen;
  for (; it != end; it.increment(ec)) {
    if (ec)
      return false;
    if (!it->is_regular_file(ec) || it->is_symlink(ec))
      continue;
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0)
      continue;
    // A further link to a file already seen must not make its size look shared.
    if (!seen.insert({st.st_dev, st.st_ino}).second)
      continue;
    ++totals.files;
    if (st.st_size > 0)
      ++countBySize[st.st_size];
  }
  for (const auto& [size, count] : countBySize) {
    if (count < 2)
      continue;
    totals.candidateFiles += count;
    // Three files of 100 bytes add 3 files and 300 bytes.
    totals.candidateBytes += size * count;
  }
  return true;
}

}  // namespace quorvane::bench
