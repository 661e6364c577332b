// The pairing pass. Pairs are decided per catalogue record, but each distinct file is read at
// most once and no two files are compared pair by pair: files are split into classes of
// identical content (equality is transitive), and the pairs are read off the classes.
//
// The recipe, stages by increasing I/O cost (ClassesOf below runs stages 3 to 5 for one set):
//  1. Size groups: records grouped by size with a radix sort (linear; no file is touched). Sizes
//     of 0 never pair; a size shared by fewer than two records drops out. (candidate_sets.cpp)
//  2. Same-file folding: within a size, records with the same device and inode are one file
//     (hard links, links to files), never a pair, and read once. A size group left with two or
//     more distinct files is a candidate set. (candidate_sets.cpp)
//  3. First block: the first 4 KiB of every file (the whole file when that is all) split each
//     set by the exact bytes; files left alone drop out. Most files of a shared size differ
//     here, so they cost one open and one read.
//  4. Last block: the groups that remain split again by their files' last block. Files that
//     differ near their end (appended logs, edited trailers) drop out without being read through.
//  5. The rest: the bytes between the two blocks, read in lockstep over each group, chunk by
//     chunk with growing chunks (32 KiB up to 2 MiB), splitting wherever chunks differ. What
//     comes through holds identical files: the classes.
//     (Stages 3 to 5 are in content_split.cpp. No byte is read twice, a file is read no further
//     once it has no partner, and open files and buffer memory stay bounded: large sets get
//     smaller blocks and chunks, and files beyond the open-file budget are opened anew for each
//     read.)
//  6. Threads: sets of many files come first and are read by every worker thread together, in
//     slices of their files and with independent groups side by side; then the other sets are
//     taken one per thread, largest first, since opening and reading many small files is bound by
//     system calls rather than by the disk. A file's class depends only on the bytes read, never
//     on which thread read them or when. (worker_pool.cpp)
//  7. Expand the classes back to records, fold views of one file that an overlay or a FUSE mirror
//     shows under another device onto that file (file_views.h), and hand them to PairList, which
//     holds the classes, not the pairs: pair k is computed when it is asked for (pair_list.h).
// A file that changed since the walk (gone, other length, no longer regular, another inode) is
// dropped when it is opened or read, so it pairs with nothing.
#include "duplicate_pairing.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <numeric>
#include <vector>

#include "candidate_sets.h"
#include "content_split.h"
#include "file_views.h"
#include "posix_file.h"
#include "worker_pool.h"

namespace quorvane {
namespace {

// Descriptors left to the rest of the program (windows, the walk of another thread, ...).
constexpr std::size_t kDescriptorMargin = 32;

// How many more files the process may open at once, under the raised limit, leaving a margin
// to the rest of it.
std::size_t SpareDescriptors() {
  RaiseSoftOpenFileLimit();
  const std::size_t spare = SpareFileDescriptors();
  return spare > kDescriptorMargin ? spare - kDescriptorMargin : 0;
}

// Threads and per-thread bounds; every thread needs one descriptor for the file it reads besides
// those it keeps open.
void ChooseResources(const CandidateSets& candidates, bool anyLarge, const PairingLimits& requested,
                     unsigned& threads, ReadBounds& bounds) {
  threads = requested.threads != 0
                ? requested.threads
                : WorkerCount(anyLarge ? std::size_t{1} << 20 : candidates.sets.size());
  bounds.memory =
      requested.memoryPerThread != 0 ? requested.memoryPerThread : kDefaultMemoryPerThread;
  if (requested.openFilesPerThread != 0) {
    bounds.openFiles = requested.openFilesPerThread;
    return;
  }
  const std::size_t spare = SpareDescriptors();
  threads = static_cast<unsigned>(std::clamp<std::size_t>(spare / 2, 1, threads));
  bounds.openFiles =
      std::min(kMostOpenFilesPerThread, spare / threads > 0 ? spare / threads - 1 : 0);
}

// Stages 3 to 5 for one candidate set: the classes of identical content among its files.
Groups ClassesOf(ContentReader& reader, const CandidateSet& set) {
  Groups groups = WholeSet(set);
  groups = SplitByFirstBlock(reader, set, std::move(groups));
  groups = SplitByLastBlock(reader, set, std::move(groups));
  return SplitByRest(reader, set, std::move(groups));
}

// Stage 6: splits every candidate set; classOf[f] is the first file of f's class, or -1.
std::vector<std::int32_t> SplitAll(const FileCatalogue& catalogue, const CandidateSets& candidates,
                                   const PairingLimits& limits, ScanProgress& progress) {
  std::vector<std::int32_t> classOf(candidates.fileCount(), -1);
  const std::size_t count = candidates.sets.size();
  std::int64_t total = 0;
  for (const CandidateSet& set : candidates.sets) {
    total += set.size * (set.filesEnd - set.filesBegin);
  }
  // Each pass counts afresh, so that a progress object can watch one pass after another.
  progress.compareRead.store(0, std::memory_order_relaxed);
  progress.compareSkipped.store(0, std::memory_order_relaxed);
  progress.filesUnreadable.store(0, std::memory_order_relaxed);
  progress.compareTotal.store(total, std::memory_order_relaxed);
  if (count == 0) {
    return classOf;
  }
  const std::size_t largeFiles = limits.largeSetFiles != 0 ? limits.largeSetFiles : kLargeSetFiles;
  const auto large = [&](std::uint32_t i) {
    return candidates.sets[i].filesEnd - candidates.sets[i].filesBegin >= largeFiles;
  };
  // Large sets first, then largest first, so that one big set started last does not keep the
  // others waiting.
  std::vector<std::uint32_t> order(count);
  std::iota(order.begin(), order.end(), 0U);
  const auto cost = [&](std::uint32_t i) {
    const CandidateSet& set = candidates.sets[i];
    return static_cast<double>(set.size) * (set.filesEnd - set.filesBegin);
  };
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return large(a) != large(b) ? large(a) : cost(a) > cost(b);
  });
  const std::size_t largeCount =
      static_cast<std::size_t>(std::count_if(order.begin(), order.end(), large));

  unsigned threads = 1;
  ReadBounds bounds;
  ChooseResources(candidates, largeCount > 0, limits, threads, bounds);
  // What the threads may keep open, and one each for the file being read.
  // The kernel grows its table of descriptors step by step as they are opened, and with several
  // threads each step waits for an RCU grace period; one step before the threads start is cheap.
  ReserveFileDescriptors(std::min<std::size_t>(bounds.openFiles * threads, candidates.fileCount()) +
                         threads);
  WorkerPool pool(threads);
  const auto emit = [&](const Groups& classes) {
    for (const Group& members : classes) {
      const auto label = static_cast<std::int32_t>(members.front().file);
      for (const StageFile& member : members) {
        classOf[member.file] = label;
      }
    }
  };
  {
    // The open-file budgets of all threads, pooled, since they read together.
    ReadBounds shared = bounds;
    shared.openFiles = bounds.openFiles * pool.workers();
    ContentReader together(catalogue, candidates, shared, progress, &pool);
    for (std::size_t job = 0; job < largeCount && !progress.ShouldStop(); ++job) {
      emit(ClassesOf(together, candidates.sets[order[job]]));
    }
  }
  std::vector<std::unique_ptr<ContentReader>> readers(pool.workers());
  for (auto& reader : readers) {
    reader = std::make_unique<ContentReader>(catalogue, candidates, bounds, progress);
  }
  pool.Run(count - largeCount, [&](std::size_t job, unsigned worker) {
    if (progress.ShouldStop()) {
      return;
    }
    ContentReader& reader = *readers[worker];
    emit(ClassesOf(reader, candidates.sets[order[largeCount + job]]));
    reader.Trim();
  });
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
  std::vector<ClassedRecord> classed;
  {
    const CandidateSets candidates = BuildCandidateSets(catalogue);
    progress->sizeGroups.store(static_cast<std::int64_t>(candidates.sets.size()),
                               std::memory_order_relaxed);
    classed = ClassedRecords(candidates, SplitAll(catalogue, candidates, limits, *progress));
  }
  if (progress->ShouldStop()) {
    return Cancelled;  // pairs are left as they were
  }
  FoldViewsOfOneFile(catalogue, classed);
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
