// SPDX-License-Identifier: GPL-3.0-or-later
// The search: the start folders walked one after another into one catalogue, then paired.
#include "search.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace quorvane {
namespace {

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A folder as the file system knows it, whatever path leads to it.
struct FolderIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  friend bool operator==(const FolderIdentity&, const FolderIdentity&) = default;
};

// The identities of the folder at path and of every folder above it up to "/", the folder's
// own first; empty when its real path or any of them cannot be looked at.
std::vector<FolderIdentity> FolderAndAbove(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) {
    return {};
  }
  std::string real(resolved);
  std::free(resolved);
  std::vector<FolderIdentity> chain;
  while (true) {
    struct stat status {};
    if (::stat(real.c_str(), &status) != 0) {
      return {};
    }
    chain.push_back({status.st_dev, status.st_ino});
    if (real == "/") {
      return chain;
    }
    const std::size_t slash = real.rfind('/');
    real.resize(slash == 0 ? 1 : slash);
  }
}

// The positions of the start folders to walk, in the given order: one that lies in another one
// given, or is the same folder as an earlier one, is left to that one. "The same" is by device
// and inode, so that a bind mount or a link of a folder given twice is walked once, and a
// folder inside a bind mount of another one given is left to it too.
std::vector<std::size_t> FoldersToWalk(const std::vector<std::string>& folders) {
  std::vector<std::vector<FolderIdentity>> chains;
  for (const std::string& folder : folders) {
    chains.push_back(FolderAndAbove(folder));
  }
  std::vector<std::size_t> walk;
  for (std::size_t i = 0; i < folders.size(); ++i) {
    bool inAnother = false;
    for (std::size_t j = 0; j < folders.size() && !inAnother && !chains[i].empty(); ++j) {
      if (j == i || chains[j].empty()) {
        continue;
      }
      const FolderIdentity other = chains[j].front();
      const bool same = chains[i].front() == other;
      inAnother =
          same ? j < i : std::find(chains[i].begin(), chains[i].end(), other) != chains[i].end();
    }
    if (!inAnother) {
      walk.push_back(i);
    }
  }
  return walk;
}

}  // namespace

SearchResult Search(const std::vector<std::string>& folders, ScanProgress& progress,
                    const SearchLimits& limits) {
  SearchResult result;
  result.catalogue = FileCatalogue(limits.mostRecords);
  progress.stage.store(ScanProgress::Stage::kWalking, std::memory_order_relaxed);
  const auto walkStart = std::chrono::steady_clock::now();
  bool first = true;
  for (const std::size_t i : FoldersToWalk(folders)) {
    result.catalogue.SelectAt(result.catalogue.size());  // behind the folders before
    result.walkOutcome = ScanFolderWithThreads(result.catalogue, folders[i], "*.*", first ? 0 : 1,
                                               0, &progress, &limits.filter);
    first = false;
    if (result.walkOutcome != 0) {
      result.failedFolder = i;
      break;
    }
  }
  result.walkSeconds = SecondsSince(walkStart);
  if (result.walkOutcome != 0 && result.walkOutcome != CatalogueFull) {
    return result;
  }
  progress.stage.store(ScanProgress::Stage::kComparing, std::memory_order_relaxed);
  const auto pairingStart = std::chrono::steady_clock::now();
  result.pairingOutcome =
      FindDuplicatePairs(result.catalogue, result.pairs, &progress, limits.pairing);
  result.pairingSeconds = SecondsSince(pairingStart);
  return result;
}

}  // namespace quorvane
