// SPDX-License-Identifier: GPL-3.0-or-later
// F5, timed as the window runs it: a first search that remembers, then runs of a change of the
// tree (a command of the caller's), the rescan with the last search's memory, whose result takes
// its place, the walk alone, and a search that reads every file of the changed tree, whose pairs
// the rescan's must equal. Each pass after a command that makes the caches cold (or none, warm).
#pragma once

#include <string>

namespace quorvane::bench {

struct RescanTiming {
  double firstSeconds = 0;        // the search before the first F5
  double firstRescanSeconds = 0;  // the first F5 after it
  double rescanSeconds = 0;       // medians over the runs from here on
  double walkSeconds = 0;
  double rescanWalkSeconds = 0;     // the rescan's own walk, within rescanSeconds
  double rescanPairingSeconds = 0;  // and its pass after the walk
  long firstRescanFaults = 0;       // page faults of the process's first rescan
  long rescanFaults = 0;            // the median over the runs
  long long rescanBytes = 0;        // read by the last rescan
  long long firstBytes = 0;         // read by the last first search
  bool samePairs = true;            // in every run
  long long pairs = 0;              // of the last rescan
};

// change and cold are shell commands ("" for none), run before the rescan and before each pass.
RescanTiming TimeRescan(const std::string& folder, const std::string& change,
                        const std::string& cold, int runs);

}  // namespace quorvane::bench
