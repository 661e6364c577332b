// What quorvane-find says on standard error after a search: the warning about folders and files
// that were left out for causes the user may not expect, and the counts of --stats.
#pragma once

#include <cstdint>
#include <string>

#include "scan_progress.h"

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

// One German line naming the counts of folders left out for lack of permission, because they
// vanished, for a path past the length limit or for another error, and of files that could not
// be read; empty when there are none. Folders left out by design (kernel file systems, links to
// folders already walked, links back into their own way down) are no cause for a warning.
std::string LeftOutWarning(const ScanProgress& progress);

// Every count as a line "name: value" (English names, for scripts).
std::string StatsLines(const ScanProgress& progress, const SearchFigures& figures);

}  // namespace quorvane
