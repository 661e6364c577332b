// SPDX-License-Identifier: GPL-3.0-or-later
// The walk alone, timed: ScanFolder on a real folder, run after run, with what it found and what
// it left out. For trees whose pairing would drown the walk's figures (such as "/").
#pragma once

#include <memory>
#include <string>

#include "scan_progress.h"

namespace quorvane::bench {

struct WalkTiming {
  double medianSeconds = 0;
  double minSeconds = 0;
  double maxSeconds = 0;
  int error = 0;                           // ScanFolder's result of the last run
  long long records = 0;                   // of the last run
  std::unique_ptr<ScanProgress> progress;  // the counts of the last run
};

// Walks folder runs times (threads 0: ScanFolder's own choice) into a fresh catalogue each time.
void TimeWalk(const std::string& folder, int runs, int threads, WalkTiming& timing);

}  // namespace quorvane::bench
