// SPDX-License-Identifier: GPL-3.0-or-later
// Peak memory by stage, read from /proc/self/status (VmHWM, VmRSS); writing 5 to
// /proc/self/clear_refs starts the peak anew at the current resident size.
#include "memory_stages.h"

#include <malloc.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "content_memory.h"
#include "duplicate_pairing.h"
#include "file_catalogue.h"
#include "folder_walk.h"
#include "pair_list.h"

namespace quorvane::bench {
namespace {

// For a line such as "VmRSS:    5120 kB" the colon in the prefix keeps a longer field name from
// matching, and stol skips the blanks and stops at the unit, giving 5120. A field that is not
// there gives -1.
long StatusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(status, line)) {
    if (line.compare(0, prefix.size(), prefix) == 0) {
      return std::stol(line.substr(prefix.size()));
    }
  }
  return -1;
}

bool ResetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  // Without the flush the 5 could sit in the stream's buffer until the destructor runs, after the
  // state was read, and a refused write would pass for success.
  clear.flush();
  return static_cast<bool>(clear);
}

}  // namespace

int MeasureStages(const std::string& folder, bool remember) {
  std::printf("start_rss_kib: %ld\n", StatusKiB("VmRSS"));
  FileCatalogue catalogue;
  const int walked = ScanFolder(catalogue, folder);
  std::printf("walk_result: %d\nrecords: %d\n", walked, catalogue.size());
  // Taken before malloc_trim, while the allocator may still hold memory the walk has freed; the
  // figure after the trim is closer to what the catalogue itself needs.
  std::printf("walk_peak_kib: %ld\nafter_walk_rss_kib: %ld\n", StatusKiB("VmHWM"),
              StatusKiB("VmRSS"));
  ::malloc_trim(0);
  std::printf("after_trim_rss_kib: %ld\n", StatusKiB("VmRSS"));
  const FileCatalogue::Footprint footprint = catalogue.footprint();
  std::printf(
      "catalogue_record_bytes: %zu\ncatalogue_text_bytes: %zu\ncatalogue_folder_bytes: %zu\n",
      footprint.records, footprint.texts, footprint.folders);
  // The catalogue stays alive through the pairing, so the new peak starts from a resident size
  // that includes it.
  if (!ResetPeak()) {
    std::printf("# the peak could not be reset: pairing_peak_kib is the whole run's\n");
  }
  PairList pairs;
  ContentMemory memory;
  PairingLimits limits;
  if (remember) {
    // Only the address is handed over, so memory must outlive the pass; its size is read
    // afterwards.
    limits.learnt = &memory;
  }
  const int paired = FindDuplicatePairs(catalogue, pairs, nullptr, limits);
  std::printf("pairing_result: %d\npairs: %lld\n", paired, static_cast<long long>(pairs.size()));
  if (remember) {
    std::printf("remembered_files: %zu\n", memory.size());
  }
  std::printf("pairing_peak_kib: %ld\nafter_pairing_rss_kib: %ld\n", StatusKiB("VmHWM"),
              StatusKiB("VmRSS"));
  return walked == 0 && paired == 0 ? 0 : 1;
}

}  // namespace quorvane::bench
