// SPDX-License-Identifier: GPL-3.0-or-later
// The order of a stage's reads, and the read-ahead that issues them in it.
#include "disk_order.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <system_error>

#include "physical_offset.h"
#include "posix_file.h"

namespace quorvane {
namespace {

// Files placed by one job of the pool: enough that a job's start costs little beside them.
constexpr std::size_t kPlacedPerJob = 64;
// Reads whose devices one job of the pool looks up.
constexpr std::size_t kLookedUpPerJob = 4096;
// How often an issuing thread looks for a stop, in requests.
constexpr std::size_t kStopCheckEvery = 256;
// How often it wakes the readers that wait for it, in requests.
constexpr std::uint32_t kWakeEvery = 16;
// A device that serves the first requests of a run (kProbeRequests) so that fewer than one in
// kSlowShare of them is waited for kKeptUp or longer keeps up with readers in any order: the
// bytes are in the page cache (a microsecond each), or the device reads as fast as a
// solid-state disk (requests side by side, tens of microseconds for all of them). A rotating
// disk takes milliseconds per request that is not next to the last, and a tenth of one even
// for neighbours.
constexpr auto kKeptUp = std::chrono::microseconds(50);
constexpr std::size_t kSlowShare = 4;

// Each read-ahead's own number, so that a file's mark from an earlier stage is never taken for
// one of the current stage. 0 is no read-ahead's.
std::atomic<std::uint32_t> lastGeneration{0};

std::uint32_t NextGeneration() {
  std::uint32_t generation = lastGeneration.fetch_add(1, std::memory_order_relaxed) + 1;
  if (generation == 0) {
    generation = lastGeneration.fetch_add(1, std::memory_order_relaxed) + 1;  // wrapped
  }
  return generation;
}

}  // namespace

std::uint64_t PlaceFinder::PlaceOf(int fd, const FileId& id) {
  if (fd < 0 || std::find(inodeOrderDevices_.begin(), inodeOrderDevices_.end(), id.device) !=
                    inodeOrderDevices_.end()) {
    return id.inode;
  }
  std::uint64_t physical = 0;
  const int error = FirstExtentOffset(fd, physical);
  if (error == 0) {
    return physical;
  }
  if (error == ENODATA) {
    return 0;  // nothing on disk to read: anywhere will do
  }
  if (NoExtentsOnFileSystem(error)) {
    inodeOrderDevices_.push_back(id.device);
  }
  // The inode number follows the order of allocation on most local file systems, and so,
  // roughly, the place of the data.
  return id.inode;
}

// One device's requests, in the order its thread issues them.
struct ReadAhead::Run {
  std::uint64_t device = 0;
  std::vector<Request> requests;
  std::atomic<std::uint32_t> issued{0};
  // Readers that wait block here rather than spin, so that they leave the issuing thread its
  // core on a busy machine; the issuer wakes them every few requests.
  std::atomic<unsigned> waiting{0};
  std::mutex mutex;
  std::condition_variable advanced;
  std::thread thread;

  void Publish(std::uint32_t count, bool last) {
    issued.store(count, std::memory_order_release);
    if ((last || count % kWakeEvery == 0) && waiting.load(std::memory_order_acquire) > 0) {
      { const std::lock_guard lock(mutex); }
      advanced.notify_all();
    }
  }
};

ReadAhead::ReadAhead(const FileCatalogue& catalogue, const CandidateSets& candidates,
                     std::atomic<std::ptrdiff_t>& openFileBudget, WorkerPool& pool,
                     std::vector<AheadRead>& reads, ScanProgress& progress, Probe probe,
                     FileNotes* notes)
    : catalogue_(catalogue),
      candidates_(candidates),
      progress_(progress),
      generation_(NextGeneration()) {
  if (reads.empty() || progress.ShouldStop()) {
    return;
  }
  keptUp_ = probe == Probe::kTimed;
  // Opens file to be read, kept open within the budget; finder, if given, places it (FIEMAP)
  // while it is open, whether or not it stays so, since the inode number of a file that does
  // not say little of where its data lies on a tree that grew by rewrites. False when it cannot
  // be opened: the stage finds it gone or changed, and drops it.
  const auto open = [&](StageFile& file, std::int64_t size, const FileId& id, PlaceFinder* finder) {
    if (file.handle.valid()) {
      if (finder != nullptr) {
        file.place = finder->PlaceOf(file.handle.get(), id);
      }
      return true;
    }
    OpenedFile opened =
        OpenExpected(FullPath(catalogue[candidates.firstRecord(file.file)]), size, &id);
    if (opened.error != 0) {
      return false;
    }
    if (notes != nullptr) {
      notes->Opened(file.file, opened.status);
    }
    if (finder != nullptr) {
      file.place = finder->PlaceOf(opened.handle.get(), id);
    }
    if (openFileBudget.fetch_sub(1, std::memory_order_relaxed) > 0) {
      file.handle = KeptHandle(std::move(opened.handle), &openFileBudget);
    } else {
      openFileBudget.fetch_add(1,
                               std::memory_order_relaxed);  // closed here, opened again to be read
    }
    return true;
  };
  // The reads per device, each with the place known so far: the inode number until asked.
  // (Looked up by every thread: a look-up misses the processor's caches for nearly every file.)
  std::vector<DiskPlace> where(reads.size());
  pool.Run((reads.size() + kLookedUpPerJob - 1) / kLookedUpPerJob, [&](std::size_t job, unsigned) {
    const std::size_t end = std::min(reads.size(), (job + 1) * kLookedUpPerJob);
    for (std::size_t r = job * kLookedUpPerJob; r < end; ++r) {
      const StageFile& file = *reads[r].file;
      const FileId id = candidates.id(catalogue, file.file);
      where[r] = DiskPlace{id.device, file.place != StageFile::kUnplaced ? file.place : id.inode,
                           reads[r].offset};
    }
  });
  std::vector<std::vector<std::uint32_t>> devices;  // read indices per device, in input order
  for (std::uint32_t r = 0; r < reads.size(); ++r) {
    std::size_t d = 0;
    while (d < runs_.size() && runs_[d]->device != where[r].device) {
      ++d;
    }
    if (d == runs_.size()) {
      runs_.push_back(std::make_unique<Run>());
      runs_.back()->device = where[r].device;
      devices.emplace_back();
    }
    devices[d].push_back(r);
  }
  const auto before = [&](std::uint32_t a, std::uint32_t b) {
    const DiskPlace& x = where[a];
    const DiskPlace& y = where[b];
    return x.place != y.place ? x.place < y.place : x.within < y.within;
  };
  // What the issuing threads need is copied into the run: from its mark on, a file belongs to
  // the stage, which may move it or, after a stop, drop it without waiting.
  const auto append = [&](Run& run, std::uint32_t r) {
    AheadRead& read = reads[r];
    read.file->aheadGeneration = generation_;
    read.file->aheadIndex = static_cast<std::uint32_t>(run.requests.size());
    run.requests.push_back(Request{read.file->handle.valid() ? read.file->handle.get() : -1,
                                   read.file->file, read.size, read.offset, read.length});
  };
  // First, per device, the requests that lie first by what is known without asking, issued
  // here and timed: where the device keeps up, the rest needs neither places nor order.
  std::vector<std::uint32_t> slow;  // the devices that did not keep up
  for (std::size_t d = 0; d < runs_.size(); ++d) {
    Run& run = *runs_[d];
    std::vector<std::uint32_t>& mine = devices[d];
    const std::size_t first =
        probe == Probe::kTimed ? std::min(mine.size(), kProbeRequests) : std::size_t{0};
    if (first > 0) {
      std::nth_element(mine.begin(), mine.begin() + static_cast<std::ptrdiff_t>(first) - 1,
                       mine.end(), before);
      std::sort(mine.begin(), mine.begin() + static_cast<std::ptrdiff_t>(first), before);
    }
    for (std::size_t k = 0; k < first; ++k) {
      AheadRead& read = reads[mine[k]];
      if (open(*read.file, read.size, candidates.id(catalogue, read.file->file), nullptr)) {
        append(run, mine[k]);
      }
    }
    // Timed by the wait for each request's bytes, not by the requests or the opens: a disk's
    // queue takes requests without waiting until it is full, and one that reads neighbours
    // merged may never fill. Counted per request, so that a busy machine's scheduling, which
    // holds up a few, is not taken for a slow disk, which holds up most.
    Issue(run, 0, run.requests.size());
    run.Publish(static_cast<std::uint32_t>(run.requests.size()), true);
    std::size_t waited = 0;
    for (const Request& request : run.requests) {
      unsigned char byte = 0;
      if (request.fd >= 0 && request.length > 0) {
        const auto start = std::chrono::steady_clock::now();
        ReadAt(request.fd, &byte, 1, request.offset);
        if (std::chrono::steady_clock::now() - start >= kKeptUp) {
          ++waited;
        }
      }
    }
    const bool keptUp =
        probe == Probe::kTimed && waited * kSlowShare < std::max<std::size_t>(first, kSlowShare);
    keptUp_ = keptUp_ && keptUp;
    if (first < mine.size() && !keptUp) {
      slow.push_back(static_cast<std::uint32_t>(d));
      mine.erase(mine.begin(), mine.begin() + static_cast<std::ptrdiff_t>(first));
    }
  }
  if (slow.empty() || progress.ShouldStop()) {
    return;
  }
  // The slow devices' other files: opened (they are about to be read anyway) and asked for
  // their places by every thread, since opening and asking read no data; then sorted.
  std::vector<std::uint32_t> rest;
  for (const std::uint32_t d : slow) {
    rest.insert(rest.end(), devices[d].begin(), devices[d].end());
  }
  const std::size_t placeJobs = (rest.size() + kPlacedPerJob - 1) / kPlacedPerJob;
  pool.Run(placeJobs, [&](std::size_t job, unsigned) {
    PlaceFinder finder;
    const std::size_t end = std::min(rest.size(), (job + 1) * kPlacedPerJob);
    for (std::size_t i = job * kPlacedPerJob; i < end; ++i) {
      AheadRead& read = reads[rest[i]];
      StageFile& file = *read.file;
      const FileId id = candidates.id(catalogue, file.file);
      if (file.place == StageFile::kUnplaced) {
        open(file, read.size, id, &finder);
      }
      where[rest[i]].place = file.place != StageFile::kUnplaced ? file.place : id.inode;
    }
  });
  for (const std::uint32_t d : slow) {
    Run& run = *runs_[d];
    std::sort(devices[d].begin(), devices[d].end(), before);
    const std::size_t from = run.requests.size();
    for (const std::uint32_t r : devices[d]) {
      append(run, r);
    }
    try {
      run.thread = std::thread([this, &run, from] {
        Issue(run, from, run.requests.size());
        run.Publish(static_cast<std::uint32_t>(run.requests.size()), true);
      });
    } catch (const std::system_error&) {
      Issue(run, from, run.requests.size());  // no thread to be had: issued here
      run.Publish(static_cast<std::uint32_t>(run.requests.size()), true);
    }
  }
}

ReadAhead::~ReadAhead() {
  for (const std::unique_ptr<Run>& run : runs_) {
    if (run->thread.joinable()) {
      run->thread.join();
    }
  }
}

void ReadAhead::Issue(Run& run, std::size_t begin, std::size_t end) {
  for (std::size_t k = begin; k < end; ++k) {
    if (k % kStopCheckEvery == 0 && progress_.ShouldStop()) {
      return;
    }
    // A descriptor the stage has closed meanwhile (after a stop) makes at worst a hint for
    // another file: a hint changes no byte that is read.
    const Request& request = run.requests[k];
    const auto length = static_cast<off_t>(request.length);
    if (request.fd >= 0) {
      ::posix_fadvise(request.fd, request.offset, length, POSIX_FADV_WILLNEED);
    } else {
      // Beyond the open-file budget: opened for the request alone (and again by the stage).
      const FileId id = candidates_.id(catalogue_, request.file);
      const OpenedFile opened = OpenExpected(
          FullPath(catalogue_[candidates_.firstRecord(request.file)]), request.size, &id);
      if (opened.error == 0) {
        ::posix_fadvise(opened.handle.get(), request.offset, length, POSIX_FADV_WILLNEED);
      }
    }
    run.Publish(static_cast<std::uint32_t>(k + 1), false);
  }
}

std::vector<std::pair<std::uint32_t, std::int64_t>> ReadAhead::Requests(
    std::uint64_t device) const {
  std::vector<std::pair<std::uint32_t, std::int64_t>> out;
  for (const std::unique_ptr<Run>& run : runs_) {
    if (run->device == device) {
      for (const Request& request : run->requests) {
        out.emplace_back(request.file, request.offset);
      }
    }
  }
  return out;
}

void ReadAhead::WaitFor(const StageFile& file) const {
  if (file.aheadGeneration != generation_) {
    return;
  }
  const std::uint64_t device =
      runs_.size() == 1 ? runs_.front()->device : candidates_.id(catalogue_, file.file).device;
  for (const std::unique_ptr<Run>& run : runs_) {
    if (run->device != device) {
      continue;
    }
    const auto passed = [&] {
      return run->issued.load(std::memory_order_acquire) > file.aheadIndex;
    };
    if (!passed()) {
      run->waiting.fetch_add(1, std::memory_order_acq_rel);
      std::unique_lock lock(run->mutex);
      run->advanced.wait(lock, passed);
      lock.unlock();
      run->waiting.fetch_sub(1, std::memory_order_acq_rel);
    }
    return;
  }
}

}  // namespace quorvane
