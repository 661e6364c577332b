// SPDX-License-Identifier: GPL-3.0-or-later
// The pairing pass. Pairs are decided per catalogue record, but each distinct file is read at
// most once and no two files are compared pair by pair: files are split into classes of
// identical content (equality is transitive), and the pairs are read off the classes.
//
// The stages of a search, by increasing I/O cost; the walk is the first (folder_walk.h), this
// pass runs the others, and the comments of the code name them by these numbers:
//  1. The walk: one catalogue record per file below the start folders (folder_walk.h).
//  2. Size groups: records grouped by size with a radix sort (linear; no file is touched). Sizes
//     of 0 never pair; a size shared by fewer than two records drops out. (candidate_sets.cpp)
//  3. Same-file folding: within a size, records with the same device and inode are one file
//     (hard links, links to files), never a pair, and read once. A size group left with two or
//     more distinct files is a candidate set. (candidate_sets.cpp)
//  4. First block: the first 4 KiB of every file (the whole file when that is all) split each
//     set by the exact bytes; files left alone drop out. Most files of a shared size differ
//     here, so they cost one open and one read.
//  5. Last block: the groups that remain split again by their files' last block. Files that
//     differ near their end (appended logs, edited trailers) drop out without being read through.
//  6. The rest: the bytes between the two blocks, read in lockstep over each group, chunk by
//     chunk with growing chunks (32 KiB up to 2 MiB), splitting wherever chunks differ. What
//     comes through holds identical files: the classes.
//  7. Pairs: the classes expanded back to records, views of one file that an overlay or a FUSE
//     mirror shows under another device folded onto that file (file_views.h), and handed to
//     PairList, which holds the classes, not the pairs: pair k is computed when it is asked for
//     (pair_list.h).
//
// The reading stages, 4 to 6, are in content_split.cpp. No byte is read twice, a file is read no
// further once it has no partner, and open files and buffer memory stay bounded: large sets get
// smaller blocks and chunks, and files beyond the open-file budget are opened anew for each
// read. One driver runs them (SetSplitter::Split), in one of two read orders:
//  - As compared: where the disks keep up with reads in any order (the bytes are cached, or the
//    disk is fast), each file is read when its stage comes to it. Sets of many files come first
//    and are read by every worker thread together, in slices of their files and with independent
//    groups side by side; then the other sets go through all three stages one per thread,
//    largest first, since opening and reading many small files is bound by system calls rather
//    than by the disk. (worker_pool.cpp)
//  - Disk order: where they do not (a rotating disk, cold), the sets go through each stage in
//    batches, so that the stage's reads of many sets are read ahead together in the order of the
//    files on their disks, one issuing thread per device, while the threads compare as above;
//    stage 4's sweep reads small files ahead whole, so that stages 5 and 6 find them in the page
//    cache. (disk_order.h)
// Which order: a sample of files' first blocks is read ahead and timed first (DisksKeepUp). A
// file's class depends only on the bytes read, never on the order, on which thread read them or
// when.
// The stages that read no file (2, 3 and 7, and a rescan's look-ups below) share their work out to
// threads of their own (Lookers), which end before the reading stages start theirs.
// A rescan (PairingLimits::known): before stage 4, the files unchanged since the last scan keep
// their classes; a set of them alone is not read, and the others begin with the files that
// changed and one unchanged file per class (content_recall.h). At the end the pass remembers its
// files for the next rescan (PairingLimits::learnt; content_memory.h).
// A file that changed since the walk (gone, other length, no longer regular, another inode) is
// dropped when it is opened or read, so it pairs with nothing.
#include "duplicate_pairing.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <numeric>
#include <optional>
#include <vector>

#include "candidate_sets.h"
#include "content_recall.h"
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

// Threads for the stages that look at the catalogue, the memory and the classes, not at the
// files' bytes, started when first asked for. They end before the reading stages reserve their
// descriptors, which waits for every thread of the process at each step the kernel grows its
// table, and start again for the stages after those.
class Lookers {
 public:
  explicit Lookers(unsigned threads) : threads_(threads) {}
  WorkerPool& pool() {
    if (!pool_) {
      pool_.emplace(threads_);
    }
    return *pool_;
  }
  void End() { pool_.reset(); }

 private:
  unsigned threads_;
  std::optional<WorkerPool> pool_;
};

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

// Files up to this size are read ahead whole in stage 4's sweep over the disk, rather
// than their first blocks alone: a rotating disk passes over their other bytes on its way to the
// next file's first block anyway (or pays a fraction of a seek for them), and the files that
// agree in their first blocks then find their last blocks and the rest in the page cache, where
// two more sweeps would cost a seek or a pass over the disk each.
constexpr std::int64_t kReadAheadWhole = std::int64_t{64} << 10;

// The order in which a stage's reads are issued, the driver's one policy for disks that keep up
// with reads in any order and for those that do not; what a batch holds and which thread runs a
// set's stage follow from it (SplitSets, Stage).
enum class ReadOrder {
  kAsCompared,  // each file when its stage comes to it, by the thread that compares it
  kDiskOrder,   // read ahead first, for many sets at once, in the order of the files on the disk
};

// One candidate set on its way through the reading stages: the groups its files are in so far,
// then stage 6.
struct BatchSet {
  const CandidateSet* set;
  bool large;     // read by all threads together
  Groups groups;  // agree in every byte read so far; in the end, the classes
  std::optional<RestSplit> rest;
};

// The reading stages (4 to 6) and the threads that run them, for all candidate sets.
class SetSplitter {
 public:
  // notes, if given, receives what the stages note of each file (for a rescan's memory).
  SetSplitter(const FileCatalogue& catalogue, const CandidateSets& candidates, ReadBounds bounds,
              unsigned threads, ScanProgress& progress, FileNotes* notes)
      : catalogue_(catalogue),
        candidates_(candidates),
        progress_(progress),
        pool_(threads),
        openFileBudget_(static_cast<std::ptrdiff_t>(bounds.openFiles * pool_.workers())),
        notes_(notes),
        together_(catalogue, candidates, bounds, progress, &pool_, &openFileBudget_, notes),
        readers_(pool_.workers()),
        aheadBytes_(ReadAheadBytes()) {
    for (auto& reader : readers_) {
      reader = std::make_unique<ContentReader>(catalogue, candidates, bounds, progress, nullptr,
                                               &openFileBudget_, notes);
    }
  }

  // From now on the sets begin with the files recall says must be read (nullptr: all).
  void Recalling(const Recall* recall) { recall_ = recall; }

  // Splits the sets order[0] to order[count - 1], the first largeCount of them large, in disk
  // order where alwaysInOrder or where the disks do not keep up; emit gets the classes of each
  // set.
  template <typename Emit>
  void SplitSets(const std::vector<std::uint32_t>& order, std::size_t largeCount,
                 bool alwaysInOrder, Emit&& emit);

 private:
  // Whether the disks keep up with reads in any order: the first blocks of the files that come
  // first on each device (by inode number) read ahead and timed (ReadAhead::keptUp).
  bool DisksKeepUp();
  // The driver: the reading stages for every set of batch, each stage's reads issued in
  // readOrder; the classes end in each set's groups. As compared, reader reads every set of
  // batch; in disk order, each stage's sets go over the threads (reader unused).
  void Split(std::vector<BatchSet>& batch, ReadOrder readOrder, ContentReader* reader);
  // One stage for every set of sets: in disk order its reads, as reads() lists them, read ahead
  // first; then every set's stage run by run(). As compared, reader runs each set in turn; in
  // disk order, large sets go one after another by the threads together, the others side by
  // side, one per thread.
  template <typename Reads, typename Run>
  void Stage(std::vector<BatchSet*>& sets, ReadOrder readOrder, ContentReader* reader,
             Reads&& reads, Run&& run);
  // The group a set's stages begin with.
  Groups StartOf(const CandidateSet& set) const {
    return recall_ != nullptr ? recall_->StartOf(set) : WholeSet(set);
  }
  // What stage 4 reads ahead of each file of set.
  std::int64_t FirstAheadOf(const CandidateSet& set) const {
    return set.size <= kReadAheadWhole ? set.size : together_.BlockOf(set);
  }

  const FileCatalogue& catalogue_;
  const CandidateSets& candidates_;
  ScanProgress& progress_;
  WorkerPool pool_;
  // One open-file budget for every reader: files opened to be read ahead stay open for the
  // reader that compares them.
  std::atomic<std::ptrdiff_t> openFileBudget_;
  FileNotes* notes_;
  const Recall* recall_ = nullptr;
  ContentReader together_;
  std::vector<std::unique_ptr<ContentReader>> readers_;
  std::size_t aheadBytes_;
};

template <typename Reads, typename Run>
void SetSplitter::Stage(std::vector<BatchSet*>& sets, ReadOrder readOrder, ContentReader* reader,
                        Reads&& reads, Run&& run) {
  if (readOrder == ReadOrder::kAsCompared) {
    for (BatchSet* work : sets) {
      run(*work, *reader);
    }
    return;
  }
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
  const ReadAhead issuing(catalogue_, candidates_, openFileBudget_, pool_, ahead, progress_,
                          ReadAhead::Probe::kNone, notes_);
  together_.Follow(&issuing);
  for (auto& one : readers_) {
    one->Follow(&issuing);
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
    ContentReader& mine = *readers_[worker];
    run(*alone[i], mine);
    mine.Trim();
  });
  together_.Follow(nullptr);
  for (auto& one : readers_) {
    one->Follow(nullptr);
  }
}

void SetSplitter::Split(std::vector<BatchSet>& batch, ReadOrder readOrder, ContentReader* reader) {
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
  // 4. First block.
  Stage(
      sets, readOrder, reader,
      [&](BatchSet& work, auto&& visit) { eachFile(work, visit, 0, FirstAheadOf(*work.set)); },
      [](BatchSet& work, ContentReader& by) {
        work.groups = SplitByFirstBlock(by, *work.set, std::move(work.groups));
      });
  // 5. Last block.
  Stage(
      sets, readOrder, reader,
      [&](BatchSet& work, auto&& visit) {
        const std::int64_t from = LastBlockFrom(together_, *work.set);
        if (from < work.set->size) {
          eachFile(work, visit, from, work.set->size - from);
        }
      },
      [](BatchSet& work, ContentReader& by) {
        work.groups = SplitByLastBlock(by, *work.set, std::move(work.groups));
      });
  // 6. The rest, round by round; each round reads the next chunk of every group still open.
  for (BatchSet& work : batch) {
    work.rest.emplace(together_, *work.set, std::move(work.groups));
  }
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
        sets, readOrder, reader,
        [&](BatchSet& work, auto&& visit) { work.rest->ForEachNextRead(together_, visit); },
        [](BatchSet& work, ContentReader& by) { work.rest->Round(by); });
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
  // Each device's first files, as stage 4 will read them.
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
  const ReadAhead probe(catalogue_, candidates_, openFileBudget_, pool_, reads, progress_);
  return probe.keptUp();
}

template <typename Emit>
void SetSplitter::SplitSets(const std::vector<std::uint32_t>& order, std::size_t largeCount,
                            bool alwaysInOrder, Emit&& emit) {
  const std::size_t count = order.size();
  std::size_t job = 0;
  if (alwaysInOrder || !DisksKeepUp()) {
    // Batches of as many sets as the read-ahead of their first blocks may put in the page cache.
    while (job < count && !progress_.ShouldStop()) {
      std::vector<BatchSet> batch;
      std::size_t bytes = 0;
      for (; job < count; ++job) {
        const CandidateSet& set = candidates_.sets[order[job]];
        const auto b =
            (set.filesEnd - set.filesBegin) * static_cast<std::size_t>(FirstAheadOf(set));
        if (!batch.empty() && bytes + b > aheadBytes_) {
          break;
        }
        bytes += b;
        batch.push_back(BatchSet{&set, job < largeCount, StartOf(set), std::nullopt});
      }
      Split(batch, ReadOrder::kDiskOrder, nullptr);
      if (progress_.ShouldStop()) {
        return;
      }
      for (const BatchSet& work : batch) {
        emit(work.groups);
      }
    }
    return;
  }
  // As compared, each set goes by one thread through all stages (large sets by all threads
  // together), which spares the waits between stages and the batches' memory.
  const auto one = [&](std::size_t j, ContentReader& reader) {
    const CandidateSet& set = candidates_.sets[order[j]];
    std::vector<BatchSet> batch;
    batch.push_back(BatchSet{&set, j < largeCount, StartOf(set), std::nullopt});
    Split(batch, ReadOrder::kAsCompared, &reader);
    emit(batch.front().groups);
  };
  for (; job < largeCount && !progress_.ShouldStop(); ++job) {
    one(job, together_);
  }
  const std::size_t from = job;
  pool_.Run(count - from, [&](std::size_t i, unsigned worker) {
    if (progress_.ShouldStop()) {
      return;
    }
    ContentReader& reader = *readers_[worker];
    one(from + i, reader);
    reader.Trim();
  });
}

// The time the kernel gives a file that changes now (its clock for file times, which moves in
// ticks of a few milliseconds), in ns.
std::int64_t FileClockNow() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The longest step of file times that a change time of file system could have been rounded to,
// told by its digits: whole seconds (FAT keeps 2 s, some file systems 1 s), hundredths (exFAT),
// milliseconds; 0 for a time to the microsecond or finer. A change within that step after the
// bytes were read could leave the same rounded time, so a file is only remembered once its change
// time lies that far before the pass began.
std::int64_t TimeStep(std::int64_t changed) {
  constexpr std::int64_t kSecond = 1000000000;
  if (changed % kSecond == 0) {
    return 2 * kSecond;
  }
  if (changed % (kSecond / 100) == 0) {
    return kSecond / 50;
  }
  if (changed % (kSecond / 1000) == 0) {
    return kSecond / 500;
  }
  return 0;
}

// What this pass learnt, for the next rescan: every candidate file whose times were seen before
// its bytes were read (or that a rescan found unchanged and did not read), with its class or alone;
// files that failed, changed while read or were not placed are left out, to be read again. So are
// files whose change time is not before started, the file clock when the pass began (by the step
// of their file system's times, TimeStep): a change in the same tick of that clock, after the
// bytes were read, would leave the same change time.
// The files are taken in their own order, which is the memory's, so that it is written as it is
// kept, in the room of the notes: each file's entry over the notes of files before it or its own,
// so that no second array of them is ever allocated. A file that recall found
// unchanged in known takes its id from there, in the same order, rather than from its record in
// the catalogue, which lies anywhere.
void Learn(const FileCatalogue& catalogue, const CandidateSets& candidates, FileNotes& notes,
           const std::vector<std::int32_t>& classOf, std::int64_t started, const Recall* recall,
           const ContentMemory* known, ContentMemory& learnt) {
  learnt.BuildIn(std::move(notes.files));
  std::size_t run = 0;  // in known
  for (const CandidateSet& set : candidates.sets) {
    for (std::uint32_t f = set.filesBegin; f < set.filesEnd; ++f) {
      const std::uint8_t flags = notes.flags[f];
      if ((flags & (FileNotes::kFailed | FileNotes::kUnsteady)) != 0 ||
          (flags & FileNotes::kTimed) == 0) {
        continue;
      }
      // Taken before Append writes over it: the memory has at most f entries before this one.
      const FileTimes times = learnt.NotedAt(f);
      if (times.changed + TimeStep(times.changed) >= started) {
        continue;
      }
      const FileId id = recall != nullptr && recall->label(f) != Recall::kUnknown
                            ? known->IdAt(recall->position(f), run)
                            : candidates.id(catalogue, f);
      learnt.Append(
          set.size, id, times,
          classOf[f] >= 0 ? static_cast<std::uint32_t>(classOf[f]) : ContentMemory::kAlone);
    }
  }
  learnt.EndBuild();
}

// Stages 4 to 6 for every candidate set; classOf[f] is the first file of f's class, or -1. With the
// memory of a last scan (limits.known, a rescan), the sets of files that are all unchanged are not
// read, and the others begin with the files that Recall names; notes, if given, receive what the
// stages saw of each file.
std::vector<std::int32_t> ClassOfEachFile(const FileCatalogue& catalogue,
                                          const CandidateSets& candidates,
                                          const PairingLimits& limits, ScanProgress& progress,
                                          FileNotes* notes, std::int64_t started,
                                          Lookers& lookers) {
  std::vector<std::int32_t> classOf(candidates.fileCount(), -1);
  const std::size_t count = candidates.sets.size();
  // Each pass counts afresh, so that a progress object can watch one pass after another.
  progress.compareRead.store(0, std::memory_order_relaxed);
  progress.compareSkipped.store(0, std::memory_order_relaxed);
  progress.filesUnreadable.store(0, std::memory_order_relaxed);
  progress.filesChanged.store(0, std::memory_order_relaxed);
  progress.ForgetLeftOutPaths(LeftOutCause::kFileUnreadable);
  progress.ForgetLeftOutPaths(LeftOutCause::kFileChanged);
  progress.compareTotal.store(0, std::memory_order_relaxed);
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

  unsigned threads = 1;
  ReadBounds bounds;
  ChooseResources(candidates, std::count_if(order.begin(), order.end(), large) > 0, limits, threads,
                  bounds);
  std::optional<Recall> recall;
  if (limits.known != nullptr && !limits.known->empty() && notes != nullptr) {
    recall.emplace(catalogue, candidates, *limits.known, limits.walkTimes, lookers.pool());
    order.erase(
        std::remove_if(order.begin(), order.end(),
                       [&](std::uint32_t i) { return !recall->NeedsReading(candidates.sets[i]); }),
        order.end());
  }
  // (Sorted once a rescan has left out the sets it need not read.)
  const auto cost = [&](std::uint32_t i) {
    const CandidateSet& set = candidates.sets[i];
    return static_cast<double>(set.size) * (set.filesEnd - set.filesBegin);
  };
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return large(a) != large(b) ? large(a) : cost(a) > cost(b);
  });
  std::int64_t total = 0;
  for (const std::uint32_t i : order) {
    const CandidateSet& set = candidates.sets[i];
    const std::size_t read =
        recall ? recall->StartOf(set).front().size() : set.filesEnd - set.filesBegin;
    total += set.size * static_cast<std::int64_t>(read);
  }
  progress.compareTotal.store(total, std::memory_order_relaxed);
  const std::size_t largeCount =
      static_cast<std::size_t>(std::count_if(order.begin(), order.end(), large));
  // A rescan of files all unchanged has nothing to read, nor a disk to time.
  if (!order.empty()) {
    lookers.End();
    // What the threads may keep open, and one each for the file being read.
    // The kernel grows its table of descriptors step by step as they are opened, and with several
    // threads each step waits for an RCU grace period; one step before the threads start is
    // cheap.
    ReserveFileDescriptors(
        std::min<std::size_t>(bounds.openFiles * threads, candidates.fileCount()) + threads);
    SetSplitter splitter(catalogue, candidates, bounds, threads, progress, notes);
    splitter.Recalling(recall ? &*recall : nullptr);
    splitter.SplitSets(order, largeCount, limits.alwaysInDiskOrder, [&](const Groups& classes) {
      for (const Group& members : classes) {
        const auto label = static_cast<std::int32_t>(members.front().file);
        for (const StageFile& member : members) {
          classOf[member.file] = label;
        }
      }
    });
  }
  if (progress.ShouldStop()) {
    return classOf;
  }
  if (recall) {
    recall->Complete(candidates, *notes, classOf, lookers.pool());
  }
  if (limits.learnt != nullptr) {
    Learn(catalogue, candidates, *notes, classOf, started, recall ? &*recall : nullptr,
          limits.known, *limits.learnt);
  }
  return classOf;
}

// Every record of a file that has a class, sorted by class and then by position, so that the
// records of one class are together and in catalogue order: all that PairList needs, so the
// candidate sets can go before the pairs are indexed. A class lies within one candidate set and is
// labelled by one of its files, so the sets' records, each sorted, follow each other in order;
// jobs of whole sets sort side by side, each in the place its sets' records take.
std::vector<ClassedRecord> ClassedRecords(const CandidateSets& candidates,
                                          const std::vector<std::int32_t>& classOf,
                                          WorkerPool& pool) {
  const std::size_t sets = candidates.sets.size();
  const std::size_t jobs = std::min<std::size_t>(sets, std::size_t{pool.workers()} * 4);
  const auto firstSet = [&](std::size_t job) {
    return sets * job / std::max<std::size_t>(jobs, 1);
  };
  const auto recordsOf = [&](std::uint32_t f) {
    return classOf[f] >= 0
               ? static_cast<std::size_t>(candidates.recordsEnd(f) - candidates.recordsBegin(f))
               : 0;
  };
  std::vector<std::size_t> at(jobs + 1, 0);
  pool.Run(jobs, [&](std::size_t job, unsigned) {
    for (std::size_t i = firstSet(job); i < firstSet(job + 1); ++i) {
      for (std::uint32_t f = candidates.sets[i].filesBegin; f < candidates.sets[i].filesEnd; ++f) {
        at[job + 1] += recordsOf(f);
      }
    }
  });
  for (std::size_t job = 0; job < jobs; ++job) {
    at[job + 1] += at[job];
  }
  std::vector<ClassedRecord> classed(at.back());
  pool.Run(jobs, [&](std::size_t job, unsigned) {
    ClassedRecord* next = classed.data() + at[job];
    for (std::size_t i = firstSet(job); i < firstSet(job + 1); ++i) {
      for (std::uint32_t f = candidates.sets[i].filesBegin; f < candidates.sets[i].filesEnd; ++f) {
        if (classOf[f] >= 0) {
          for (const std::int32_t* r = candidates.recordsBegin(f); r != candidates.recordsEnd(f);
               ++r) {
            *next++ = ClassedRecord{classOf[f], *r, f};
          }
        }
      }
    }
    std::sort(classed.data() + at[job], next, [](const ClassedRecord& a, const ClassedRecord& b) {
      return a.label != b.label ? a.label < b.label : a.pos < b.pos;
    });
  });
  return classed;
}

int FindPairs(const FileCatalogue& catalogue, PairList& pairs, ScanProgress* progress,
              const PairingLimits& limits) {
  ScanProgress unwatched;
  if (progress == nullptr) {
    progress = &unwatched;
  }
  Lookers lookers(limits.threads != 0
                      ? limits.threads
                      : WorkerCount(static_cast<std::size_t>(catalogue.size()) / kRecordsPerJob));
  std::vector<ClassedRecord> classed;
  {
    // Stages 2 and 3.
    const CandidateSets candidates = BuildCandidateSets(catalogue, &lookers.pool());
    progress->sizeGroups.store(static_cast<std::int64_t>(candidates.sets.size()),
                               std::memory_order_relaxed);
    // Noted only where a memory is used or kept, so that a search without costs nothing here.
    const std::int64_t started = FileClockNow();
    std::optional<FileNotes> notes;
    if (limits.known != nullptr || limits.learnt != nullptr) {
      notes.emplace(candidates.fileCount());
    }
    const std::vector<std::int32_t> classOf = ClassOfEachFile(
        catalogue, candidates, limits, *progress, notes ? &*notes : nullptr, started, lookers);
    notes.reset();  // learnt from, and not to be held beside the records of the classes
    if (progress->ShouldStop()) {
      return Cancelled;  // pairs are left as they were
    }
    classed = ClassedRecords(candidates, classOf, lookers.pool());  // stage 7
  }
  FoldViewsOfOneFile(catalogue, classed, &lookers.pool());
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
