// The pairing pass. Pairs are decided per catalogue record, but each distinct file is read at
// most once and no two files are compared pair by pair: files are split into classes of
// identical content (equality is transitive), and the pairs are read off the classes.
//
// The recipe, stages by increasing I/O cost:
//  1. Group records by size with a radix sort (linear; no file is touched). Sizes of 0 never
//     pair; a size shared by fewer than two records drops out. (candidate_sets.cpp)
//  2. Within a size, fold records with the same device and inode onto one file: hard links and
//     links to files are one file, never a pair, and are read once. A size group left with two
//     or more distinct files is a candidate set. (candidate_sets.cpp)
//  3. Read a sample of every candidate file: first its first 4 KiB block (the whole file when
//     that is all), split each set by the exact bytes and drop files left alone; then, for the
//     groups that remain, the last block, and split again. Most files of a shared size differ
//     in the first block, so they cost one open and one read. (content_split.cpp)
//  4. Confirm what is left by reading the bytes between the two blocks in lockstep over each
//     group, chunk by chunk with growing chunks (32 KiB up to 2 MiB), splitting wherever chunks
//     differ; no byte is read twice, and a file is read no further once it has no partner.
//     Open files and buffer memory per thread stay bounded: large sets get smaller blocks and
//     chunks, and files beyond the open-file budget are opened anew for each read.
//     (content_split.cpp)
//  5. Stages 3 and 4 run for many candidate sets at once on worker threads (one per hardware
//     thread), largest sets first, since opening and reading many small files is bound by
//     system calls rather than by the disk. Each set writes only its own slots, so the outcome
//     does not depend on timing. (parallel_for.cpp)
//  6. Expand the classes back to records and hand them to PairList, which holds the classes,
//     not the pairs: pair k is computed when it is asked for (pair_list.h).
// A file that changed since the walk (gone, other length, no longer regular, another inode) is
// dropped when it is opened or read, so it pairs with nothing.
#include "duplicate_pairing.h"

#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <new>
#include <numeric>
#include <vector>

#include "candidate_sets.h"
#include "content_split.h"
#include "parallel_for.h"

namespace quorvane {
namespace {

constexpr std::size_t kDefaultMemoryPerThread = std::size_t{32} << 20;
constexpr std::size_t kMostOpenFilesPerThread = 1024;
// Descriptors left to the rest of the program (windows, the walk of another thread, ...).
constexpr std::size_t kDescriptorMargin = 32;

// Raises the soft limit on open files to the hard limit, once, so that large sets can keep
// their files open between reads.
void RaiseOpenFileLimit() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
      limit.rlim_cur = limit.rlim_max;
      ::setrlimit(RLIMIT_NOFILE, &limit);
    }
  });
}

std::size_t OpenDescriptors() {
  DIR* folder = ::opendir("/proc/self/fd");
  if (folder == nullptr) {
    return 64;  // cannot tell: assume a generous number already in use
  }
  std::size_t count = 0;
  while (::readdir(folder) != nullptr) {
    ++count;
  }
  ::closedir(folder);
  return count;
}

// How many more files the process may open at once, leaving a margin to the rest of it.
std::size_t SpareDescriptors() {
  RaiseOpenFileLimit();
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
    return 0;
  }
  const std::size_t allowed = limit.rlim_cur == RLIM_INFINITY
                                  ? std::size_t{1} << 20
                                  : static_cast<std::size_t>(limit.rlim_cur);
  const std::size_t used = OpenDescriptors() + kDescriptorMargin;
  return allowed > used ? allowed - used : 0;
}

// Threads and per-thread bounds for this many sets; every thread needs one descriptor for the
// file it reads besides those it keeps open.
void ChooseResources(std::size_t sets, const PairingLimits& requested, unsigned& threads,
                     SplitLimits& split) {
  threads = requested.threads != 0 ? requested.threads : WorkerCount(sets);
  threads = static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>(threads, sets)));
  split.memory =
      requested.memoryPerThread != 0 ? requested.memoryPerThread : kDefaultMemoryPerThread;
  if (requested.openFilesPerThread != 0) {
    split.openFiles = requested.openFilesPerThread;
    return;
  }
  const std::size_t spare = SpareDescriptors();
  threads = static_cast<unsigned>(std::clamp<std::size_t>(spare / 2, 1, threads));
  split.openFiles =
      std::min(kMostOpenFilesPerThread, spare / threads > 0 ? spare / threads - 1 : 0);
}

// Stage 5: splits every candidate set; classOf[f] is the first file of f's class, or -1.
std::vector<std::int32_t> SplitAll(const FileCatalogue& catalogue, const CandidateSets& candidates,
                                   const PairingLimits& limits, const ScanProgress& progress,
                                   std::int64_t& bytesRead) {
  std::vector<std::int32_t> classOf(candidates.fileCount(), -1);
  const std::size_t count = candidates.sets.size();
  if (count == 0) {
    return classOf;
  }
  // Largest first, so that one big set started last does not keep the others waiting.
  std::vector<std::uint32_t> order(count);
  std::iota(order.begin(), order.end(), 0U);
  const auto cost = [&](std::uint32_t i) {
    const CandidateSet& set = candidates.sets[i];
    return static_cast<double>(set.size) * (set.filesEnd - set.filesBegin);
  };
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return cost(a) > cost(b); });

  unsigned threads = 1;
  SplitLimits split;
  ChooseResources(count, limits, threads, split);
  std::vector<std::unique_ptr<ContentSplitter>> splitters(threads);
  for (auto& splitter : splitters) {
    splitter = std::make_unique<ContentSplitter>(catalogue, candidates, split);
  }
  ParallelFor(count, threads, [&](std::size_t job, unsigned worker) {
    if (progress.ShouldStop()) {
      return;
    }
    splitters[worker]->Split(candidates.sets[order[job]], classOf.data());
  });
  bytesRead = 0;
  for (const auto& splitter : splitters) {
    bytesRead += splitter->bytesRead();
  }
  return classOf;
}

// Every record of a file that has a class, sorted by class and then by position, so that the
// records of one class are together and in catalogue order: all that PairList needs, so the
// candidate sets can go before the pairs are indexed.
std::vector<ClassedRecord> ClassedRecords(const CandidateSets& candidates,
                                          const std::vector<std::int32_t>& classOf) {
  std::vector<ClassedRecord> classed;
  for (std::uint32_t f = 0; f < candidates.fileCount(); ++f) {
    if (classOf[f] >= 0) {
      for (const std::int32_t* r = candidates.recordsBegin(f); r != candidates.recordsEnd(f); ++r) {
        classed.push_back(ClassedRecord{classOf[f], *r, f});
      }
    }
  }
  std::sort(classed.begin(), classed.end(), [](const ClassedRecord& a, const ClassedRecord& b) {
    return a.label != b.label ? a.label < b.label : a.pos < b.pos;
  });
  return classed;
}

int FindPairs(const FileCatalogue& catalogue, PairList& pairs, ScanProgress* progress,
              const PairingLimits& limits) {
  ScanProgress unwatched;
  if (progress == nullptr) {
    progress = &unwatched;
  }
  std::int64_t bytesRead = 0;
  std::vector<ClassedRecord> classed;
  {
    const CandidateSets candidates = BuildCandidateSets(catalogue);
    progress->sizeGroups.store(static_cast<std::int64_t>(candidates.sets.size()),
                               std::memory_order_relaxed);
    classed =
        ClassedRecords(candidates, SplitAll(catalogue, candidates, limits, *progress, bytesRead));
  }
  if (progress->ShouldStop()) {
    return Cancelled;  // pairs are left as they were
  }
  progress->compareRead.store(bytesRead, std::memory_order_relaxed);
  PairList found;
  found.Assign(std::move(classed));
  pairs = std::move(found);
  return 0;
}

}  // namespace

int FindDuplicatePairs(const FileCatalogue& catalogue, PairList& pairs, ScanProgress* progress,
                       const PairingLimits& limits) {
  // Memory can run out on any tree (the classes cost a few dozen bytes per candidate file); the
  // pass then says so and leaves pairs as they were, rather than ending the program.
  try {
    return FindPairs(catalogue, pairs, progress, limits);
  } catch (const std::bad_alloc&) {
    return ENOMEM;
  }
}

}  // namespace quorvane
