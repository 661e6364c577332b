// SPDX-License-Identifier: GPL-3.0-or-later
// The passes through the core's entries, as the window runs them (Search, Rescan), timed with a
// steady clock around each call.
#include "rescan_timing.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include "folder_walk.h"
#include "search.h"

namespace quorvane::bench {
namespace {

template <typename Value>
Value Median(std::vector<Value> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

long PageFaults() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

void Run(const std::string& command) {
  if (!command.empty() && std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "rescan: the command failed: %s\n", command.c_str());
  }
}

template <typename Pass>
double Timed(const std::string& cold, Pass&& pass) {
  Run(cold);
  const auto start = std::chrono::steady_clock::now();
  pass();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::set<std::pair<std::string, std::string>> PairPaths(const SearchResult& result) {
  std::set<std::pair<std::string, std::string>> paths;
  result.pairs.ForEach([&](const Pair& pair) {
    paths.emplace(FullPath(result.catalogue[pair.firstPos]),
                  FullPath(result.catalogue[pair.secondPos]));
    return true;
  });
  return paths;
}

}  // namespace

RescanTiming TimeRescan(const std::string& folder, const std::string& change,
                        const std::string& cold, int runs) {
  RescanTiming timing;
  std::vector<double> first, rescan, walk, rescanWalk, rescanPairing;
  std::vector<long> faults;
  // As in the window: a search, then F5 after F5, each on the last one's memory, whose result
  // takes the last one's place.
  SearchLimits limits;
  limits.remember = true;
  SearchResult last;
  ScanProgress firstProgress;
  first.push_back(Timed(cold, [&] { last = Search({folder}, firstProgress, limits); }));
  timing.firstBytes = firstProgress.compareRead.load();
  for (int run = 0; run < runs; ++run) {
    Run(change);
    SearchResult again;
    ScanProgress againProgress;
    const long faultsBefore = PageFaults();
    rescan.push_back(Timed(cold, [&] { again = Rescan({folder}, last.memory, againProgress); }));
    faults.push_back(PageFaults() - faultsBefore);
    rescanWalk.push_back(again.walkSeconds);
    rescanPairing.push_back(again.pairingSeconds);
    timing.rescanBytes = againProgress.compareRead.load();
    // The walk alone keeps its freed memory as the rescan's walk does, and so does the search
    // the pairs are checked against (a rescan with nothing remembered reads every file, as a
    // first search), so that neither gives back what the next F5 takes again.
    walk.push_back(Timed(cold, [&] {
      FileCatalogue catalogue;
      ScanProgress progress;
      ScanFolderWithThreads(catalogue, folder, "*.*", false, 0, &progress, nullptr, nullptr,
                            FreedMemory::kKeep);
    }));
    ScanProgress controlProgress;
    const SearchResult control = Rescan({folder}, ContentMemory{}, controlProgress);
    const auto paths = PairPaths(again);
    timing.samePairs = timing.samePairs && paths == PairPaths(control);
    timing.pairs = static_cast<long long>(paths.size());
    last = std::move(again);
  }
  timing.firstSeconds = first.front();
  timing.firstRescanSeconds = rescan.empty() ? 0 : rescan.front();
  timing.rescanSeconds = Median(rescan);
  timing.walkSeconds = Median(walk);
  timing.rescanWalkSeconds = Median(rescanWalk);
  timing.rescanPairingSeconds = Median(rescanPairing);
  timing.firstRescanFaults = faults.empty() ? 0 : faults.front();
  timing.rescanFaults = Median(faults);
  return timing;
}

}  // namespace quorvane::bench
