// SPDX-License-Identifier: GPL-3.0-or-later
// The search: the start folders walked one after another into one catalogue, then paired.
#include "search.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "walk_paths.h"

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

// A start folder to walk, by its position in the given order, and the other start folders it
// lies in, whose walks may reach it too.
struct FolderToWalk {
  struct Outer {
    std::size_t folder = 0;  // its position
    std::size_t levels = 0;  // how far above
  };
  std::size_t index = 0;
  std::vector<Outer> inside;
};

// The start folders to walk, in the given order. Of one folder given twice or more (by device and
// inode, so also through a bind mount or a link), only the one with the shortest folder text is
// walked, the earliest of equal ones, since the walk's length limit may leave deep folders out
// under a longer text. A folder that lies in other ones given (a folder inside a bind mount of
// another one too) says so: it is left to them where their walks reach it (Reaches).
std::vector<FolderToWalk> FoldersToWalk(const std::vector<StartFolder>& starts) {
  std::vector<FolderToWalk> walk;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const StartFolder& start = starts[i];
    FolderToWalk entry{i, {}};
    bool twice = false;
    for (std::size_t j = 0; j < starts.size() && !twice && !start.chain.empty(); ++j) {
      const StartFolder& other = starts[j];
      if (j == i || other.chain.empty()) {
        continue;
      }
      const auto at = std::find(start.chain.begin(), start.chain.end(), other.chain.front());
      if (at == start.chain.begin()) {
        twice =
            other.textLength < start.textLength || (other.textLength == start.textLength && j < i);
      } else if (at != start.chain.end()) {
        entry.inside.push_back({j, static_cast<std::size_t>(at - start.chain.begin())});
      }
    }
    if (!twice) {
      walk.push_back(std::move(entry));
    }
  }
  return walk;
}

// Whether the walk of the start folder outer, which lies levels above inner, reached inner's
// whole tree: every folder between them could be listed, inner's folder text under outer's fits
// the length limit, and where that text is longer than inner's own, the limit left nothing out
// of outer's walk (cutByLength), which might have been below inner. No pattern of filter leaves
// out inner or a folder between them, by its name or its path below outer, as outer's walk would.
bool Reaches(const StartFolder& outer, const StartFolder& inner, std::size_t levels,
             bool cutByLength, const WalkFilter& filter) {
  std::size_t from = inner.real.size();
  for (std::size_t level = 0; level < levels && from > 0; ++level) {
    from = inner.real.rfind('/', from - 1);
    if (level + 1 < levels && ::access(inner.real.substr(0, from).c_str(), R_OK | X_OK) != 0) {
      return false;
    }
  }
  for (std::size_t at = from + 1; at < inner.real.size();) {
    const std::size_t end = std::min(inner.real.find('/', at), inner.real.size());
    if (LeavesOutName(filter, inner.real.substr(at, end - at).c_str()) ||
        LeavesOutPath(filter, std::string_view(inner.real).substr(from + 1, end - from - 1))) {
      return false;
    }
    at = end + 1;
  }
  const std::size_t text = outer.textLength + (inner.real.size() - from);
  if (SearchTextLength(std::string(text, 'x'), "*.*") > SearchTextLimit) {
    return false;
  }
  return text <= inner.textLength || !cutByLength;
}

}  // namespace

SearchResult Search(const std::vector<std::string>& folders, ScanProgress& progress,
                    const SearchLimits& limits) {
  SearchResult result;
  result.catalogue = FileCatalogue(limits.mostRecords);
  progress.stage.store(ScanProgress::Stage::kWalking, std::memory_order_relaxed);
  const auto walkStart = std::chrono::steady_clock::now();
  // The folders that lie in no other one given first, in the given order; then those that do,
  // each once every folder it lies in is done with, and left to the walk of one of those that
  // reached it.
  std::vector<StartFolder> starts;
  for (const std::string& folder : folders) {
    starts.push_back(StartFolderAt(folder));
  }
  const std::vector<FolderToWalk> plan = FoldersToWalk(starts);
  std::vector<bool> pending(folders.size(), false);
  for (const FolderToWalk& folder : plan) {
    pending[folder.index] = !folder.inside.empty();
  }
  std::vector<const FolderToWalk*> order;
  for (const FolderToWalk& folder : plan) {
    if (folder.inside.empty()) {
      order.push_back(&folder);
    }
  }
  for (std::size_t left = order.size(); left < plan.size(); ++left) {
    const auto ready = [&](const FolderToWalk& folder) {
      return pending[folder.index] &&
             std::none_of(folder.inside.begin(), folder.inside.end(),
                          [&](const FolderToWalk::Outer& outer) { return pending[outer.folder]; });
    };
    auto next = std::find_if(plan.begin(), plan.end(), ready);
    if (next == plan.end()) {  // folders in each other: none is outer
      next = std::find_if(plan.begin(), plan.end(),
                          [&](const FolderToWalk& folder) { return pending[folder.index]; });
    }
    pending[next->index] = false;
    order.push_back(&*next);
  }
  std::vector<bool> walked(folders.size(), false);
  // For a rescan: what the walk saw of each file tells the unchanged ones.
  std::vector<FileTimes> walkTimes;
  std::vector<bool> cutByLength(folders.size(), false);
  bool first = true;
  for (const FolderToWalk* folder : order) {
    const std::size_t i = folder->index;
    if (std::any_of(
            folder->inside.begin(), folder->inside.end(), [&](const FolderToWalk::Outer& outer) {
              return walked[outer.folder] && Reaches(starts[outer.folder], starts[i], outer.levels,
                                                     cutByLength[outer.folder], limits.filter);
            })) {
      continue;
    }
    result.catalogue.SelectAt(result.catalogue.size());  // behind the folders before
    const std::int64_t tooLongBefore = progress.foldersPathTooLong.load();
    const bool rescan = limits.pairing.known != nullptr;
    result.walkOutcome = ScanFolderWithThreads(
        result.catalogue, folders[i], "*.*", /*append=*/!first, 0, &progress, &limits.filter,
        rescan ? &walkTimes : nullptr, rescan ? FreedMemory::kKeep : FreedMemory::kGiveBack);
    walked[i] = true;
    cutByLength[i] = progress.foldersPathTooLong.load() != tooLongBefore;
    first = false;
    if (result.walkOutcome != 0) {
      result.failedFolder = i;
      break;
    }
  }
  result.walkSeconds = SecondsSince(walkStart);
  if (result.walkOutcome == 0 || result.walkOutcome == CatalogueFull) {
    progress.stage.store(ScanProgress::Stage::kComparing, std::memory_order_relaxed);
    const auto pairingStart = std::chrono::steady_clock::now();
    PairingLimits pairing = limits.pairing;
    if (limits.remember) {
      pairing.learnt = &result.memory;
    }
    if (pairing.known != nullptr) {
      pairing.walkTimes = &walkTimes;
    }
    result.pairingOutcome = FindDuplicatePairs(result.catalogue, result.pairs, &progress, pairing);
    result.pairingSeconds = SecondsSince(pairingStart);
  }
  for (std::size_t c = 0; c < kLeftOutCauses; ++c) {
    const auto cause = static_cast<LeftOutCause>(c);
    if (const std::int64_t count = progress.CounterOf(cause).load(); count > 0) {
      result.leftOut.push_back(LeftOutOfSearch{cause, count, progress.LeftOutPaths(cause)});
    }
  }
  return result;
}

SearchResult Rescan(const std::vector<std::string>& folders, const ContentMemory& last,
                    ScanProgress& progress, const SearchLimits& limits) {
  SearchLimits again = limits;
  again.pairing.known = &last;
  again.remember = true;
  return Search(folders, progress, again);
}

}  // namespace quorvane
