// SPDX-License-Identifier: GPL-3.0-or-later
// The search, as the window and quorvane-find both run it: the walk of the start folders into a
// new catalogue (folder_walk.h), then the pairing pass over it (duplicate_pairing.h). The
// stages of both, by increasing cost, are listed once, at the top of duplicate_pairing.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "content_memory.h"
#include "duplicate_pairing.h"
#include "file_catalogue.h"
#include "folder_walk.h"
#include "pair_list.h"
#include "scan_progress.h"

namespace quorvane {

struct SearchLimits {
  WalkFilter filter;  // what the walk leaves out besides the files it never takes
  // The catalogue holds at most this many records; tests reach the limit with small trees.
  std::int32_t mostRecords = FileCatalogue::kMostRecords;
  PairingLimits pairing;
  // The result keeps what the pairing learnt (SearchResult::memory), for a Rescan.
  bool remember = false;
};

// What one cause left out of a search: the exact count, and the paths of the first
// ScanProgress::kMostLeftOutPaths of them (folders as the walk reached them, files by the path
// of their first record).
struct LeftOutOfSearch {
  LeftOutCause cause = LeftOutCause::kFolderOtherError;
  std::int64_t count = 0;
  std::vector<std::string> paths;
};

struct SearchResult {
  FileCatalogue catalogue;
  PairList pairs;
  // How the walk ended: 0; CatalogueFull, when more files were found than a catalogue holds (it
  // then holds the first of them in walk order, and they were paired); or, and then nothing was
  // paired: Cancelled, ENOMEM (the catalogue then empty), or why the start folder
  // folders[failedFolder] could not be walked (see ScanFolder).
  int walkOutcome = 0;
  std::size_t failedFolder = 0;
  // How the pairing pass ended: 0, Cancelled or ENOMEM (then no pairs); 0 when the walk ended
  // the search.
  int pairingOutcome = 0;
  double walkSeconds = 0;
  double pairingSeconds = 0;
  // Each cause that left anything out, in the order of LeftOutCause (search_notices.h words
  // them).
  std::vector<LeftOutOfSearch> leftOut;
  // With SearchLimits::remember, what a Rescan of the same folders needs of this search.
  ContentMemory memory;

  bool cancelled() const { return walkOutcome == Cancelled || pairingOutcome == Cancelled; }
  // The walk ended the search: a start folder could not be walked, or memory ran out.
  bool walkFailed() const { return walkOutcome != 0 && walkOutcome != CatalogueFull; }
};

// Walks folders into a new catalogue, in the given order, each further one behind the records
// of the ones before (a folder that lies in another one given, or is the same folder by device
// and inode, through a link or a bind mount, is walked as part of that one, not again), and
// pairs what was found. Texts are
// taken as ScanFolder takes them. progress receives the counters of both passes and the stage
// as it goes, and is checked for a stop; a stop ends the search with Cancelled in the outcome
// of the pass it stopped.
SearchResult Search(const std::vector<std::string>& folders, ScanProgress& progress,
                    const SearchLimits& limits = {});

// Search again, with the memory of the last search of the same folders (its
// SearchResult::memory): the walk as in a first search, then every file whose device, inode,
// size, modification and change time are unchanged keeps its class without being read, and
// every other one is compared as in a first search against the unchanged files of its size.
// The result remembers what it learnt, for the next rescan.
SearchResult Rescan(const std::vector<std::string>& folders, const ContentMemory& last,
                    ScanProgress& progress, const SearchLimits& limits = {});

}  // namespace quorvane
