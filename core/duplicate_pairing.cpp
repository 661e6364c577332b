// SPDX-License-Identifier: GPL-3.0-or-later
// The pairing pass. Pairs are decided per catalogue record, but each distinct file is read at
// most once and no two files are compared pair by pair: files are split into classes of
// identical content (equality is transitive), and the pairs are read off the classes.
//
// The recipe, stages by increasing I/O cost (SetSplitter::ClassesOf runs stages 3 to 5 for one
// set):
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
//     Disk order: first a sample of files' first blocks is read ahead and timed. Where the bytes
//     come fast (cached, or a fast disk), the sets go as above. Where they do not (a rotating
//     disk, cold), the sets go through the stages in batches instead, so that each stage's reads
//     of many sets are read ahead together in the order of the files on their disks, one
//     issuing thread per device, while the threads compare as above. (disk_order.h)
//  7. Expand the classes back to records, fold views of one file that an overlay or a FUSE mirror
//     shows under another device onto that file (file_views.h), and hand them to PairList, which
//     holds the classes, not the pairs: pair k is computed when it is asked for (pair_list.h).
// A file that changed since the walk (gone, other length, no longer regular, another inode) is
// dropped when it is opened or read, so it pairs with nothing.
#include "duplicate_pairing.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <numeric>
#include <vector>

#include "candidate_sets.h"
#include "content_split.h"
#include "disk_order.h"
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

// Bytes that one stage's read-ahead may put in the page cache for the stage to compare: a
// sixteenth of the memory, within 64 MiB to 1 GiB.
std::size_t ReadAheadBytes() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  const std::size_t memory = pages > 0 && pageSize > 0 ? static_cast<std::size_t>(pages) *
                                                             static_cast<std::size_t>(pageSize)
                                                       : 0;
  return std::clamp(memory / 16, std::size_t{64} << 20, std::size_t{1} << 30);
}

// One candidate set of a batch: the groups its files are in so far, then its last stage.
struct BatchSet {
  const CandidateSet* set;
  bool large;     // read by all threads together
  Groups groups;  // agree in every byte read so far; in the end, the classes
  std::unique_ptr<RestSplit> rest;
};

// Stages 3 to 5 and the threads that run them (stage 6), for all candidate sets.
class SetSplitter {
 public:
  SetSplitter(const FileCatalogue& catalogue, const CandidateSets& candidates, ReadBounds bounds,
              unsigned threads, ScanProgress& progress)
      : catalogue_(catalogue),
        candidates_(candidates),
        progress_(progress),
        pool_(threads),
        places_(static_cast<std::ptrdiff_t>(bounds.openFiles * pool_.workers())),
        together_(catalogue, candidates, bounds, progress, &pool_, &places_),
        readers_(pool_.workers()),
        aheadBytes_(ReadAheadBytes()) {
    for (auto& reader : readers_) {
      reader = std::make_unique<ContentReader>(catalogue, candidates, bounds, progress, nullptr,
                                               &places_);
    }
  }

  // Splits the sets order[0] to order[count - 1], the first largeCount of them large; emit gets
  // the classes of each set.
  template <typename Emit>
  void SplitAll(const std::vector<std::uint32_t>& order, std::size_t largeCount, bool alwaysInOrder,
                Emit&& emit);

 private:
  // Whether the disks keep up with reads in any order: the first blocks of the files that come
  // first on each device (by inode number) read ahead and timed (ReadAhead::keptUp).
  bool DisksKeepUp();
  // The stages for every set of batch, each stage's reads read ahead in disk order; the classes
  // end in each set's groups.
  void SplitBatch(std::vector<BatchSet>& batch);
  // One stage for every set of sets: its reads, as reads() lists them, read ahead, then every
  // set's stage run by run(): large sets one after another by the threads together, the others
  // side by side, one per thread.
  template <typename Reads, typename Run>
  void Stage(std::vector<BatchSet*>& sets, Reads&& reads, Run&& run);
  // Stages 3 to 5 for one set, as one reader reads it.
  static Groups ClassesOf(ContentReader& reader, const CandidateSet& set) {
    Groups groups = WholeSet(set);
    groups = SplitByFirstBlock(reader, set, std::move(groups));
    groups = SplitByLastBlock(reader, set, std::move(groups));
    return SplitByRest(reader, set, std::move(groups));
  }

  const FileCatalogue& catalogue_;
  const CandidateSets& candidates_;
  ScanProgress& progress_;
  WorkerPool pool_;
  // One open-file budget for every reader: files opened to be read ahead stay open for the
  // reader that compares them.
  std::atomic<std::ptrdiff_t> places_;
  ContentReader together_;
  std::vector<std::unique_ptr<ContentReader>> readers_;
  std::size_t aheadBytes_;
};

template <typename Reads, typename Run>
void SetSplitter::Stage(std::vector<BatchSet*>& sets, Reads&& reads, Run&& run) {
  std::vector<AheadRead> ahead;
  std::size_t bytes = 0;
  for (BatchSet* work : sets) {
    reads(*work, [&](StageFile& file, std::int64_t offset, std::size_t length) {
      // Past the bound the stage reads as it goes, unordered but correct.
      if (bytes + length <= aheadBytes_) {
        bytes += length;
        ahead.push_back(AheadRead{&file, work->set->size, offset, length});
      }
    });
  }
  // In disk order throughout: the first files' bytes are in the page cache since DisksKeepUp
  // asked for them, so that asking again would find the disks keeping up.
  const ReadAhead issuing(catalogue_, candidates_, places_, pool_, ahead, progress_,
                          ReadAhead::Probe::kNone);
  together_.Follow(&issuing);
  for (auto& reader : readers_) {
    reader->Follow(&issuing);
  }
  std::vector<BatchSet*> alone;
  for (BatchSet* work : sets) {
    if (progress_.ShouldStop()) {
      break;
    }
    if (work->large) {
      run(*work, together_);
    } else {
      alone.push_back(work);
    }
  }
  pool_.Run(alone.size(), [&](std::size_t i, unsigned worker) {
    if (progress_.ShouldStop()) {
      return;
    }
    ContentReader& reader = *readers_[worker];
    run(*alone[i], reader);
    reader.Trim();
  });
  together_.Follow(nullptr);
  for (auto& reader : readers_) {
    reader->Follow(nullptr);
  }
}

void SetSplitter::SplitBatch(std::vector<BatchSet>& batch) {
  std::vector<BatchSet*> sets;
  for (BatchSet& work : batch) {
    sets.push_back(&work);
  }
  const auto eachFile = [](BatchSet& work, auto&& visit, std::int64_t offset, std::int64_t length) {
    for (Group& group : work.groups) {
      for (StageFile& file : group) {
        visit(file, offset, static_cast<std::size_t>(length));
      }
    }
  };
  Stage(
      sets,
      [&](BatchSet& work, auto&& visit) { eachFile(work, visit, 0, together_.BlockOf(*work.set)); },
      [](BatchSet& work, ContentReader& reader) {
        work.groups = SplitByFirstBlock(reader, *work.set, std::move(work.groups));
      });
  Stage(
      sets,
      [&](BatchSet& work, auto&& visit) {
        const std::int64_t from = LastBlockFrom(together_, *work.set);
        if (from < work.set->size) {
          eachFile(work, visit, from, work.set->size - from);
        }
      },
      [](BatchSet& work, ContentReader& reader) {
        work.groups = SplitByLastBlock(reader, *work.set, std::move(work.groups));
      });
  for (BatchSet& work : batch) {
    work.rest = std::make_unique<RestSplit>(together_, *work.set, std::move(work.groups));
  }
  // The rest, round by round; each round reads the next chunk of every group still open.
  for (;;) {
    sets.clear();
    for (BatchSet& work : batch) {
      if (!work.rest->done()) {
        sets.push_back(&work);
      }
    }
    if (sets.empty() || progress_.ShouldStop()) {
      for (BatchSet& work : batch) {
        work.groups = work.rest->TakeAgreed();
      }
      return;
    }
    Stage(
        sets, [&](BatchSet& work, auto&& visit) { work.rest->ForEachNextRead(together_, visit); },
        [](BatchSet& work, ContentReader& reader) { work.rest->Round(reader); });
  }
}

bool SetSplitter::DisksKeepUp() {
  // Candidate files per device, with their inode numbers: a sample evenly spread over them, so
  // that a large tree costs no more time and memory here than a small one.
  struct Sampled {
    std::uint64_t device;
    std::uint64_t inode;
    std::uint32_t file;
  };
  constexpr std::uint32_t kSampled = 16384;
  const std::uint32_t files = candidates_.fileCount();
  const std::uint32_t step = std::max<std::uint32_t>(1, files / kSampled);
  std::vector<std::vector<Sampled>> devices;
  for (std::uint32_t f = 0; f < files; f += step) {
    const FileId id = candidates_.id(catalogue_, f);
    std::size_t d = 0;
    while (d < devices.size() && devices[d].front().device != id.device) {
      ++d;
    }
    if (d == devices.size()) {
      devices.emplace_back();
    }
    devices[d].push_back(Sampled{id.device, id.inode, f});
  }
  // Each device's first files, as the first stage will read them.
  std::vector<StageFile> sample;
  std::vector<std::int64_t> sizes;
  for (std::vector<Sampled>& mine : devices) {
    const std::size_t take = std::min(mine.size(), ReadAhead::kProbeRequests);
    std::nth_element(mine.begin(), mine.begin() + static_cast<std::ptrdiff_t>(take) - 1, mine.end(),
                     [](const Sampled& a, const Sampled& b) { return a.inode < b.inode; });
    for (std::size_t k = 0; k < take; ++k) {
      StageFile file;
      file.file = mine[k].file;
      sample.push_back(std::move(file));
    }
  }
  std::vector<AheadRead> reads;
  for (StageFile& file : sample) {
    // The set of a file: the last set that begins at or before it.
    const auto set = std::upper_bound(candidates_.sets.begin(), candidates_.sets.end(), file.file,
                                      [](std::uint32_t f, const CandidateSet& one) {
                                        return f < one.filesBegin;
                                      }) -
                     1;
    reads.push_back(
        AheadRead{&file, set->size, 0, static_cast<std::size_t>(together_.BlockOf(*set))});
  }
  const ReadAhead probe(catalogue_, candidates_, places_, pool_, reads, progress_);
  return probe.keptUp();
}

template <typename Emit>
void SetSplitter::SplitAll(const std::vector<std::uint32_t>& order, std::size_t largeCount,
                           bool alwaysInOrder, Emit&& emit) {
  // Sets go through the stages in batches, so that one stage's reads of many sets are issued in
  // disk order at once (disk_order.h): as many sets as the read-ahead of their first blocks may
  // put in the page cache. That is only done where a disk does not keep up with reads in any
  // order (the bytes are not cached, and the disk is slow).
  const std::size_t count = order.size();
  std::size_t job = 0;
  if (alwaysInOrder || !DisksKeepUp()) {
    while (job < count && !progress_.ShouldStop()) {
      std::vector<BatchSet> batch;
      std::size_t bytes = 0;
      for (; job < count; ++job) {
        const CandidateSet& set = candidates_.sets[order[job]];
        const auto b =
            (set.filesEnd - set.filesBegin) * static_cast<std::size_t>(together_.BlockOf(set));
        if (!batch.empty() && bytes + b > aheadBytes_) {
          break;
        }
        bytes += b;
        batch.push_back(BatchSet{&set, job < largeCount, WholeSet(set), nullptr});
      }
      SplitBatch(batch);
      if (progress_.ShouldStop()) {
        return;
      }
      for (const BatchSet& work : batch) {
        emit(work.groups);
      }
    }
    return;
  }
  // Where the disks keep up, each set goes by one thread through all stages (large sets by all
  // threads together), which spares the waits between stages and the batches' memory.
  for (; job < largeCount && !progress_.ShouldStop(); ++job) {
    emit(ClassesOf(together_, candidates_.sets[order[job]]));
  }
  const std::size_t from = job;
  pool_.Run(count - from, [&](std::size_t i, unsigned worker) {
    if (progress_.ShouldStop()) {
      return;
    }
    ContentReader& reader = *readers_[worker];
    emit(ClassesOf(reader, candidates_.sets[order[from + i]]));
    reader.Trim();
  });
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
  progress.filesChanged.store(0, std::memory_order_relaxed);
  progress.ForgetLeftOutPaths(LeftOutCause::kFileUnreadable);
  progress.ForgetLeftOutPaths(LeftOutCause::kFileChanged);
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
  SetSplitter splitter(catalogue, candidates, bounds, threads, progress);
  splitter.SplitAll(order, largeCount, limits.alwaysInDiskOrder, [&](const Groups& classes) {
    for (const Group& members : classes) {
      const auto label = static_cast<std::int32_t>(members.front().file);
      for (const StageFile& member : members) {
        classOf[member.file] = label;
      }
    }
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
