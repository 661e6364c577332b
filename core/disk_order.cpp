// The order of a stage's reads, and the read-ahead that issues them in it.
#include "disk_order.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <numeric>
#include <system_error>

#include "physical_offset.h"
#include "posix_file.h"

namespace quorvane {
namespace {

// Files placed by one job of the pool: enough that a job's start costs little beside them.
constexpr std::size_t kPlacedPerJob = 64;
// How often an issuing thread looks for a stop, in requests.
constexpr std::size_t kStopCheckEvery = 256;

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

IssueOrder OrderOnDisks(const std::vector<DiskPlace>& places) {
  IssueOrder out;
  out.order.resize(places.size());
  std::iota(out.order.begin(), out.order.end(), 0U);
  std::stable_sort(out.order.begin(), out.order.end(), [&](std::uint32_t a, std::uint32_t b) {
    const DiskPlace& x = places[a];
    const DiskPlace& y = places[b];
    if (x.device != y.device) {
      return x.device < y.device;
    }
    if (x.place != y.place) {
      return x.place < y.place;
    }
    return x.within < y.within;
  });
  for (std::size_t i = 0; i < out.order.size(); ++i) {
    if (i == 0 || places[out.order[i]].device != places[out.order[i - 1]].device) {
      out.runs.push_back(i);
    }
  }
  out.runs.push_back(out.order.size());
  return out;
}

std::uint64_t PlaceFinder::PlaceOf(int fd, const FileId& id) {
  if (std::find(inodeOrderDevices_.begin(), inodeOrderDevices_.end(), id.device) !=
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
  std::thread thread;
};

ReadAhead::ReadAhead(const FileCatalogue& catalogue, const CandidateSets& candidates,
                     std::atomic<std::ptrdiff_t>& places, WorkerPool& pool,
                     std::vector<AheadRead>& reads, ScanProgress& progress)
    : catalogue_(catalogue),
      candidates_(candidates),
      progress_(progress),
      generation_(NextGeneration()) {
  if (reads.empty() || progress.ShouldStop()) {
    return;
  }
  // Files not placed yet: opened (they are about to be read anyway) and asked, by every thread,
  // since opening and asking read no data.
  const std::size_t placeJobs = (reads.size() + kPlacedPerJob - 1) / kPlacedPerJob;
  pool.Run(placeJobs, [&](std::size_t job, unsigned) {
    PlaceFinder finder;
    const std::size_t end = std::min(reads.size(), (job + 1) * kPlacedPerJob);
    for (std::size_t r = job * kPlacedPerJob; r < end; ++r) {
      StageFile& file = *reads[r].file;
      if (file.place != StageFile::kUnplaced) {
        continue;
      }
      const FileId id = candidates.id(catalogue, file.file);
      if (file.handle.valid()) {
        file.place = finder.PlaceOf(file.handle.get(), id);
        continue;
      }
      OpenedFile opened =
          OpenExpected(FullPath(catalogue[candidates.firstRecord(file.file)]), reads[r].size, &id);
      if (opened.error != 0) {
        file.place = id.inode;  // the stage finds it gone or changed, and drops it
        continue;
      }
      file.place = finder.PlaceOf(opened.handle.get(), id);
      if (places.fetch_sub(1, std::memory_order_relaxed) > 0) {
        file.handle = KeptHandle(std::move(opened.handle), &places);
      } else {
        places.fetch_add(1, std::memory_order_relaxed);
      }
    }
  });
  std::vector<DiskPlace> where(reads.size());
  for (std::size_t r = 0; r < reads.size(); ++r) {
    const StageFile& file = *reads[r].file;
    where[r] = DiskPlace{candidates.id(catalogue, file.file).device, file.place, reads[r].offset};
  }
  const IssueOrder order = OrderOnDisks(where);
  // What the issuing threads need is copied here: from its mark on, a file belongs to the stage,
  // which may move it or, after a stop, drop it without waiting.
  for (std::size_t d = 0; d + 1 < order.runs.size(); ++d) {
    auto run = std::make_unique<Run>();
    run->device = where[order.order[order.runs[d]]].device;
    for (std::size_t i = order.runs[d]; i < order.runs[d + 1]; ++i) {
      const AheadRead& read = reads[order.order[i]];
      run->requests.push_back(Request{read.file->handle.valid() ? read.file->handle.get() : -1,
                                      read.file->file, read.size, read.offset, read.length});
      read.file->aheadGeneration = generation_;
      read.file->aheadIndex = static_cast<std::uint32_t>(i - order.runs[d]);
    }
    runs_.push_back(std::move(run));
  }
  for (const std::unique_ptr<Run>& each : runs_) {
    Run& run = *each;
    try {
      run.thread = std::thread([this, &run] { Issue(run); });
    } catch (const std::system_error&) {
      Issue(run);  // no thread to be had: issued here, before the stage reads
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

void ReadAhead::Issue(Run& run) {
  for (std::size_t k = 0; k < run.requests.size(); ++k) {
    if (k % kStopCheckEvery == 0 && progress_.ShouldStop()) {
      break;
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
    run.issued.store(static_cast<std::uint32_t>(k + 1), std::memory_order_release);
    run.issued.notify_all();
  }
  // After a stop, or at the end: no reader waits any longer.
  run.issued.store(static_cast<std::uint32_t>(run.requests.size()), std::memory_order_release);
  run.issued.notify_all();
}

void ReadAhead::WaitFor(const StageFile& file) const {
  if (file.aheadGeneration != generation_) {
    return;
  }
  const std::uint64_t device = candidates_.id(catalogue_, file.file).device;
  for (const std::unique_ptr<Run>& run : runs_) {
    if (run->device != device) {
      continue;
    }
    for (std::uint32_t issued = run->issued.load(std::memory_order_acquire);
         issued <= file.aheadIndex; issued = run->issued.load(std::memory_order_acquire)) {
      run->issued.wait(issued, std::memory_order_acquire);
    }
    return;
  }
}

}  // namespace quorvane
