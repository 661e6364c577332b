// SPDX-License-Identifier: GPL-3.0-or-later
// The reader of the pairing pass's stages: the read buffer, the open-file budget and the
// slices in which the threads of a pool read the files of one group together.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "candidate_sets.h"
#include "content_memory.h"
#include "duplicate_pairing.h"
#include "file_catalogue.h"
#include "posix_file.h"
#include "scan_progress.h"
#include "worker_pool.h"

namespace quorvane {

class ReadAhead;

// The resources that the threads of one ContentReader share.
struct ReadBounds {
  // Files kept open between reads; the others of a large set are opened anew for each read.
  std::size_t openFiles = 256;
  // Bytes of read buffers to stay within: a set of many files gets smaller blocks and chunks.
  // (Beyond memory / 256 files of one size, each distinct first block takes 256 bytes.)
  std::size_t memory = kDefaultMemoryPerThread;
};

// A descriptor kept open between reads. It takes one descriptor from its reader's open-file budget
// and gives it back when it is closed.
class KeptHandle {
 public:
  KeptHandle() = default;
  KeptHandle(FileHandle handle, std::atomic<std::ptrdiff_t>* budget)
      : handle_(std::move(handle)), budget_(budget) {}
  KeptHandle(KeptHandle&& other) noexcept
      : handle_(std::move(other.handle_)), budget_(other.budget_) {}
  KeptHandle& operator=(KeptHandle&& other) noexcept;
  KeptHandle(const KeptHandle&) = delete;
  KeptHandle& operator=(const KeptHandle&) = delete;
  ~KeptHandle() { Close(); }

  bool valid() const { return handle_.valid(); }
  int get() const { return handle_.get(); }
  void Close();

 private:
  FileHandle handle_;
  std::atomic<std::ptrdiff_t>* budget_ = nullptr;
};

// One candidate file on its way through the stages.
struct StageFile {
  static constexpr std::uint64_t kUnplaced = ~std::uint64_t{0};

  std::uint32_t file = 0;  // file number in CandidateSets
  std::int64_t done = 0;   // bytes of it read so far
  KeptHandle handle;       // open between reads while the budget allows
  // Where its data lies on its device, for reading in disk order (disk_order.h), once asked.
  std::uint64_t place = kUnplaced;
  // Which read-ahead issues its next read, and as which request of its device's run.
  std::uint32_t aheadGeneration = 0;
  std::uint32_t aheadIndex = 0;
};

// What the stages note of each candidate file, where the pass remembers its files for a rescan
// (ContentMemory): the times its first open saw, before any of its bytes were read, and whether
// its reading failed or it changed while open. The times go straight into the entry the memory
// will keep (files, by file number), so that the memory is made in place at the end. Each file
// is noted by the one thread that opens or reads it at a time.
struct FileNotes {
  enum : std::uint8_t {
    kTimed = 1,     // files holds what its first open saw (or, unread, what a rescan saw)
    kUnsteady = 2,  // a later open saw other times: its bytes may have changed while read
    kFailed = 4,    // gone, changed or unreadable when read: it left the stages unplaced
  };
  explicit FileNotes(std::uint32_t count) : flags(count, 0), files(count) {}
  void Opened(std::uint32_t file, const struct stat& status);
  void Failed(std::uint32_t file) { flags[file] |= kFailed; }

  std::vector<std::uint8_t> flags;
  // Where kTimed: the times (Entry::Noted); in Learn, they become the memory in place.
  std::vector<ContentMemory::Entry> files;
};

// Files of one candidate set that agree in every byte read so far, in ascending file number.
using Group = std::vector<StageFile>;
using Groups = std::vector<Group>;

// Reads parts of candidate files and splits groups by the bytes read. It holds the read buffer,
// the open-file budget and the counters of its threads; with a pool, the files of one group are
// read in slices by all of the pool's threads at once, and independent groups side by side.
class ContentReader {
 public:
  // pool: the threads that read together; nullptr: the calling thread reads alone. openFileBudget:
  // an open-file budget shared with other readers, instead of bounds.openFiles of its own.
  ContentReader(const FileCatalogue& catalogue, const CandidateSets& candidates, ReadBounds bounds,
                ScanProgress& progress, WorkerPool* pool = nullptr,
                std::atomic<std::ptrdiff_t>* openFileBudget = nullptr, FileNotes* notes = nullptr);
  ContentReader(const ContentReader&) = delete;
  ContentReader& operator=(const ContentReader&) = delete;

  // One read for every file of a group: length bytes at offset.
  struct GroupRead {
    Group files;
    std::int64_t offset = 0;
    std::size_t length = 0;
  };
  // A group that still agrees after a read, and the index of the read it came from.
  struct Part {
    Group files;
    std::size_t from = 0;
  };
  // Reads every file of every group and splits each group by exactly equal bytes, keeping the
  // files' order. Parts of one file, and files whose read fails or meets a changed file, are
  // left out (and their handles closed). After a stop, reads no more and returns nothing.
  std::vector<Part> ReadAndSplit(const CandidateSet& set, std::vector<GroupRead> reads);

  // The length of the first and of the last block sampled from every file of set: its files'
  // first blocks together stay within the memory bound.
  std::int64_t BlockOf(const CandidateSet& set) const;
  std::size_t memory() const { return bounds_.memory; }
  bool reads_together() const { return pool_ != nullptr && pool_->workers() > 1; }
  // True once a stop was asked for while reading.
  bool stopped() const { return stopped_.load(std::memory_order_relaxed); }
  // Gives back a buffer grown for one large set, so that it is not held through the small ones.
  void Trim();
  // Reads from now on wait for ahead, which issues them in disk order (nullptr: none).
  void Follow(const ReadAhead* ahead) { ahead_ = ahead; }

  // A file that leaves the stages with bytes unread: they count as skipped.
  void Drop(const CandidateSet& set, const StageFile& file);

 private:
  // A growable buffer that is not cleared when it grows: every byte is read into before use.
  // Its pages are mapped for it alone, so that they go back to the system when it is released
  // rather than staying behind in a thread's own malloc arena; pages never touched cost nothing.
  class Buffer {
   public:
    Buffer() = default;
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    ~Buffer() { Release(); }
    unsigned char* Reserve(std::size_t size);
    void Release();
    std::size_t capacity() const { return capacity_; }

   private:
    unsigned char* bytes_ = nullptr;
    std::size_t capacity_ = 0;
  };
  struct Slice;

  // What Read found: the bytes, a file that is no longer as the walk saw it (gone, another
  // length, another file in its place, cut while read), or one that cannot be read.
  enum class ReadOutcome { kRead, kChanged, kUnreadable };
  ReadOutcome Read(const CandidateSet& set, StageFile& file, unsigned char* into,
                   std::size_t length, std::int64_t offset, std::int64_t& got);
  void ReadSlice(const CandidateSet& set, std::vector<GroupRead>& reads, Slice& slice,
                 unsigned char* base);

  const FileCatalogue& catalogue_;
  const CandidateSets& candidates_;
  ReadBounds bounds_;
  ScanProgress& progress_;
  WorkerPool* pool_;
  const ReadAhead* ahead_ = nullptr;
  FileNotes* notes_;
  std::atomic<std::ptrdiff_t> ownBudget_;
  std::atomic<std::ptrdiff_t>& openFileBudget_;
  std::atomic<bool> stopped_{false};
  Buffer buffer_;
};

}  // namespace quorvane
