// SPDX-License-Identifier: GPL-3.0-or-later
// The walk alone, timed.
#include "walk_timing.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "file_catalogue.h"
#include "folder_walk.h"

namespace quorvane::bench {

void TimeWalk(const std::string& folder, int runs, int threads, WalkTiming& timing) {
  std::vector<double> seconds;
  // At least one walk runs even for zero or negative runs, so seconds is not empty when its front,
  // back and middle are read below.
  for (int run = 0; run < std::max(runs, 1); ++run) {
    FileCatalogue catalogue;
    timing.progress = std::make_unique<ScanProgress>();
    const auto start = std::chrono::steady_clock::now();
    timing.error = threads > 0 ? ScanFolderWithThreads(catalogue, folder, "*.*", false, threads,
                                                       timing.progress.get())
                               : ScanFolder(catalogue, folder, timing.progress.get());
    // The clock is read while catalogue is still alive, so destroying it is not part of the
    // figure.
    seconds.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    timing.records = catalogue.size();
  }
  std::sort(seconds.begin(), seconds.end());
  // An even number of runs takes the upper middle value, not an average: of 4 sorted times, index
  // 2, the third smallest.
  timing.medianSeconds = seconds[seconds.size() / 2];
  timing.minSeconds = seconds.front();
  timing.maxSeconds = seconds.back();
}

}  // namespace quorvane::bench
