// SPDX-License-Identifier: GPL-3.0-or-later
// Reading candidate files in the order they lie on their disks. A rotating disk spends most of a
// cold search moving its head: a stage that reads the first block of thousands of files in walk
// order pays a seek for nearly every file, while the same reads in the order of the files' data
// on the disk mostly follow one another. So each reading stage first has the kernel read its
// requests into the page cache in disk order, and then compares the files in the order the
// stage's groups need (the bytes then come from memory).
//
// Concurrency: one thread per device issues that device's requests, in ascending order and
// without waiting for them (the kernel's read-ahead), while the worker threads compare. A rotating
// disk so gets its requests in the order its head passes them; a solid-state or virtual disk gets
// as many at once as its queue holds and serves them side by side. Requests issued by many
// threads at once reach a disk in a scrambled order, each turn back a seek; and the compare
// threads never ask a device for bytes that its issuer has not asked for yet, so that none of
// their reads jumps the queue. Nothing here asks what kind of disk it is (the rotational flag in
// sysfs says 1 for virtual disks that read in parallel at full speed and 0 for loop devices
// whatever lies below them): it times how the disk serves the first requests instead, and keeps
// to the order only where they come slowly, since the one issuing thread would hold up the
// readers of bytes that are cached or come fast.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "candidate_sets.h"
#include "content_split.h"
#include "file_catalogue.h"
#include "scan_progress.h"
#include "worker_pool.h"

namespace quorvane {

// Where a read lies: on which device, the file's place there (the physical byte offset of its
// first extent, or its inode number where the file system cannot say), and where in the file.
struct DiskPlace {
  std::uint64_t device = 0;
  std::uint64_t place = 0;
  std::int64_t within = 0;
};

// Finds files' places, remembering the devices whose file system cannot tell extents so that
// the question is asked there once. One per thread.
class PlaceFinder {
 public:
  // fd is the file open, id its device and inode; with fd -1 (no file open) the place is the
  // inode number, and nothing is asked.
  std::uint64_t PlaceOf(int fd, const FileId& id);

 private:
  std::vector<std::uint64_t> inodeOrderDevices_;
};

// One read that a stage is about to make: length bytes at offset of file, a candidate file of
// size bytes.
struct AheadRead {
  StageFile* file = nullptr;
  std::int64_t size = 0;
  std::int64_t offset = 0;
  std::size_t length = 0;
};

// Has the kernel read every read of reads into the page cache, per device in disk order, while
// the stage that follows reads and compares them (its readers call WaitFor() before each read).
//
// Per device, the requests that come first by what is known without asking (a place found
// earlier, else the inode number) are issued at construction and timed. Where the device kept
// up with them (the bytes are in the page cache, or the device serves requests as fast as they
// come), nothing more is issued: the readers read the rest as they go, side by side, and pay
// nothing for an order that does not matter there. Elsewhere the other files are opened and
// asked for their places (FIEMAP, PlaceFinder) by every thread, sorted by place and offset, and
// one thread per device issues them in that order while the readers wait for their turn.
//
// Every file is placed while it is open here, and stays open (StageFile::handle) while
// openFileBudget, the pass's descriptors left to keep open, allows; a file that cannot be opened is
// left to the stage, which finds it so again. Only asks: the bytes are read, and compared, by the
// stage. The reads' files must stay where they are while it is constructed; the destructor waits
// for the issuing threads.
class ReadAhead {
 public:
  // Requests per device issued and timed first.
  static constexpr std::size_t kProbeRequests = 64;

  enum class Probe {
    kTimed,  // as above
    kNone,   // every request in disk order, however fast the device (for tests)
  };
  ReadAhead(const FileCatalogue& catalogue, const CandidateSets& candidates,
            std::atomic<std::ptrdiff_t>& openFileBudget, WorkerPool& pool,
            std::vector<AheadRead>& reads, ScanProgress& progress, Probe probe = Probe::kTimed,
            FileNotes* notes = nullptr);
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Returns once the read-ahead of file, if it is one of this object's reads, has been issued,
  // so that reading it now asks its device for nothing out of turn.
  void WaitFor(const StageFile& file) const;
  // Whether every device kept up with its first requests, so that the rest went unordered.
  bool keptUp() const { return keptUp_; }
  // The requests issued for device, as (file number, offset), in the order they were issued.
  std::vector<std::pair<std::uint32_t, std::int64_t>> Requests(std::uint64_t device) const;

 private:
  // One read, as the issuing thread makes it: fd -1 when the file is not kept open.
  struct Request {
    int fd;
    std::uint32_t file;
    std::int64_t size;
    std::int64_t offset;
    std::size_t length;
  };
  struct Run;
  // Issues requests begin to end - 1 of run; stops early after a stop of the pass.
  void Issue(Run& run, std::size_t begin, std::size_t end);

  const FileCatalogue& catalogue_;
  const CandidateSets& candidates_;
  ScanProgress& progress_;
  std::uint32_t generation_;
  bool keptUp_ = true;
  std::vector<std::unique_ptr<Run>> runs_;
};

}  // namespace quorvane
