// SPDX-License-Identifier: GPL-3.0-or-later
// The pairing pass: rebuilds PairList from FileCatalogue with every two records of equal,
// positive size whose files are byte for byte identical and are two different files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "content_memory.h"
#include "file_catalogue.h"
#include "pair_list.h"
#include "scan_progress.h"

namespace quorvane {

// The pass's own choices where PairingLimits leaves them to it.
inline constexpr std::size_t kDefaultMemoryPerThread = std::size_t{32} << 20;  // 32 MiB
inline constexpr std::size_t kMostOpenFilesPerThread = 1024;
inline constexpr std::size_t kLargeSetFiles = 1024;

// The resources a pass may use; 0 leaves the choice to the pass, which suits the machine it runs
// on. Tests give small bounds to reach, with small trees, what otherwise only huge trees reach.
struct PairingLimits {
  unsigned threads = 0;  // worker threads (0: one per hardware thread)
  // Files one thread keeps open (0: what RLIMIT_NOFILE leaves, at most kMostOpenFilesPerThread).
  std::size_t openFilesPerThread = 0;
  std::size_t memoryPerThread = 0;  // bytes of read buffers per thread (0: kDefaultMemoryPerThread)
  // Sets of this many files are read by all threads together (0: kLargeSetFiles).
  std::size_t largeSetFiles = 0;
  // Every stage read ahead in the order of the files on their disks, as for a disk that does
  // not keep up with reads in any order, even where the bytes come fast (the pass's own choice
  // otherwise).
  bool alwaysInDiskOrder = false;
  // The memory of the last scan of these folders, for a rescan: files unchanged since keep
  // their classes unread (content_memory.h). nullptr: a first scan.
  const ContentMemory* known = nullptr;
  // With known: the times the walk saw of each record of the catalogue (by position), by which
  // the unchanged files are told without a stat() of their own; nullptr, or another length: each
  // remembered file is looked at again.
  const std::vector<FileTimes>* walkTimes = nullptr;
  // Receives what this pass learnt, for the next rescan, once it ended without a stop (nullptr:
  // nothing is kept, and nothing is noted for it). May not be known.
  ContentMemory* learnt = nullptr;
};

// Replaces pairs with the pairs of the catalogue (ordered by firstPos, then secondPos). The
// catalogue is not changed. progress, if given, receives what the pass did (sizeGroups, the
// compare counters, filesUnreadable) and is checked for a stop. Returns 0; Cancelled after a
// stop, or ENOMEM when memory ran out, with pairs as they were.
//
// So that large sets can keep their files open between reads, the pass raises the process's
// soft limit on open files to its hard limit (RaiseSoftOpenFileLimit, once per process); the
// limit stays raised afterwards.
int FindDuplicatePairs(const FileCatalogue& catalogue, PairList& pairs,
                       ScanProgress* progress = nullptr, const PairingLimits& limits = {});

}  // namespace quorvane
