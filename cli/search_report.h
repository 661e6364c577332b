// SPDX-License-Identifier: GPL-3.0-or-later
// What quorvane-find says on standard error after a search: the warning about folders and files
// that were left out for causes the user may not expect, and the counts of --stats.
#pragma once

#include <cstdint>
#include <string>

#include "scan_progress.h"
#include "search.h"

namespace quorvane {

// The figures of one search besides the counts in its ScanProgress.
struct SearchFigures {
  std::int64_t files = 0;
  std::int64_t pairs = 0;
  std::int64_t classes = 0;      // classes of identical files
  std::int64_t reclaimable = 0;  // over the classes, (files - 1) x size
  double walkSeconds = 0;
  double pairingSeconds = 0;
};

// One German line naming the counts of what the search left out for causes a user may not
// expect (LeftOutSummary, search_notices.h), by cause; empty when there are none.
std::string LeftOutWarning(const SearchResult& search);

// Every count as a line "name: value" (English names, for scripts).
std::string StatsLines(const ScanProgress& progress, const SearchFigures& figures);

}  // namespace quorvane
