// SPDX-License-Identifier: GPL-3.0-or-later
// The clean-up's speed: many groups of small files on a real disk, planned by the one plan and
// carried out as the window carries it out (CarryOutPlan: every action through ActOnDuplicate
// against its group's kept file, with its undo record), into the trash and deleted; then the
// undo of each run.
#pragma once

#include <string>
#include <vector>

namespace quorvane::bench {

struct CleanUpTiming {
  std::string what;        // "trash", "delete", ...
  long long files = 0;     // actions done
  long long refused = 0;   // actions refused (none expected)
  double seconds = 0;      // wall time of the actions alone
  double planSeconds = 0;  // wall time of looking at the files and planning
};

// Writes groups groups of two files of size bytes below folder (an original in Bilder/, its
// copy in Bilder/Sicherung/), plans not-in:Bilder/Sicherung and carries the plan out, once per
// ending, and undoes it; the home trash is made below folder, so that it lies on its file system.
std::vector<CleanUpTiming> TimeCleanUp(const std::string& folder, int groups, int size);

}  // namespace quorvane::bench
