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

// A start folder as the file system knows it: the identities of the folder and of every folder
// above it up to "/", the folder's own first (empty when its real path or any of them cannot be
// looked at), its real path, and the length of the folder text its walk gives its records.
struct StartFolder {
  std::vector<FolderIdentity> chain;
  std::string real;
  std::size_t textLength = 0;
};

StartFolder StartFolderAt(const std::string& path) {
  StartFolder start;
  // The walk drops one trailing "/", and "/" itself gives the empty text.
  start.textLength = !path.empty() && path.back() == '/' ? path.size() - 1 : path.size();
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) {
    return start;
  }
  start.real = resolved;
  std::free(resolved);
  std::string real = start.real;
  while (true) {
    struct stat status {};
    if (::stat(real.c_str(), &status) != 0) {
      start.chain.clear();
      return start;
    }
    start.chain.push_back({status.st_dev, status.st_ino});
    if (real == "/") {
      return start;
    }
    const std::size_t slash = real.rfind('/');
    real.resize(slash == 0 ? 1 : slash);
  }
}

// The length of the last levels names of the real path, each with its "/" before it.
std::size_t LastLevelsLength(const std::string& real, std::size_t levels) {
  std::size_t from = real.size();
  for (std::size_t level = 0; level < levels && from > 0; ++level) {
    from = real.rfind('/', from - 1);
  }
  return real.size() - from;
}

// A start folder to walk, by its position in the given order, and the positions of the other
// start folders whose walks reach it too, but with a longer folder text (one given through a
// long link path): it is left to such a walk once that one has run before it and the length
// limit left nothing out of it.
struct FolderToWalk {
  std::size_t index = 0;
  std::vector<std::size_t> reachedLongerBy;
};

// The start folders to walk, in the given order: one that lies in another one given, or is the
// same folder as another one, is left to that one. "The same" is by device and inode, so that a
// bind mount or a link of a folder given twice is walked once, and a folder inside a bind mount
// of another one given is left to it too. The walk's length limit may leave deep folders out
// under a long text but not under a short one, so of the same folder given twice the shorter
// text is walked (the earlier of equal ones), and a folder that another one reaches only with a
// longer text is left to it only as FolderToWalk says; otherwise it is walked under its own as
// well, and its files count once, as always.
std::vector<FolderToWalk> FoldersToWalk(const std::vector<std::string>& folders) {
  std::vector<StartFolder> starts;
  for (const std::string& folder : folders) {
    starts.push_back(StartFolderAt(folder));
  }
  std::vector<FolderToWalk> walk;
  for (std::size_t i = 0; i < folders.size(); ++i) {
    const StartFolder& start = starts[i];
    FolderToWalk entry{i, {}};
    bool leftToAnother = false;
    for (std::size_t j = 0; j < folders.size() && !leftToAnother && !start.chain.empty(); ++j) {
      const StartFolder& other = starts[j];
      if (j == i || other.chain.empty()) {
        continue;
      }
      const auto at = std::find(start.chain.begin(), start.chain.end(), other.chain.front());
      if (at == start.chain.end()) {
        continue;
      }
      const auto levels = static_cast<std::size_t>(at - start.chain.begin());
      const std::size_t reached = other.textLength + LastLevelsLength(start.real, levels);
      if (levels == 0) {
        leftToAnother = reached < start.textLength || (reached == start.textLength && j < i);
      } else if (reached <= start.textLength) {
        leftToAnother = true;
      } else if (j < i) {
        entry.reachedLongerBy.push_back(j);
      }
    }
    if (!leftToAnother) {
      walk.push_back(std::move(entry));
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
  std::vector<bool> walkedWhole(folders.size(), false);  // nothing left out for length
  for (const FolderToWalk& folder : FoldersToWalk(folders)) {
    const std::size_t i = folder.index;
    if (std::any_of(folder.reachedLongerBy.begin(), folder.reachedLongerBy.end(),
                    [&](std::size_t j) { return walkedWhole[j]; })) {
      continue;
    }
    result.catalogue.SelectAt(result.catalogue.size());  // behind the folders before
    const std::int64_t tooLongBefore = progress.foldersPathTooLong.load();
    result.walkOutcome = ScanFolderWithThreads(result.catalogue, folders[i], "*.*", first ? 0 : 1,
                                               0, &progress, &limits.filter);
    walkedWhole[i] = progress.foldersPathTooLong.load() == tooLongBefore;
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
