// SPDX-License-Identifier: GPL-3.0-or-later
// What a folder tree's candidates hold: the non-empty regular files whose size at least one
// other such file shares. Reading each of them once is the most a duplicate search needs.
#pragma once

#include <cstdint>
#include <string>

namespace quorvane::bench {

struct CandidateTotals {
  std::int64_t files = 0;
  std::int64_t candidateFiles = 0;
  std::int64_t candidateBytes = 0;
};

// Symbolic links are not followed. Returns false when root cannot be walked.
bool CountCandidates(const std::string& root, CandidateTotals& totals);

}  // namespace quorvane::bench
