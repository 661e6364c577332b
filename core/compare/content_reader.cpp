// SPDX-License-Identifier: GPL-3.0-or-later
// How a read splits groups: the files of each group are cut into slices, a slice's files are
// read one after another by one thread, and each is compared at once with the distinct contents
// its slice has seen; then the distinct contents of a group's slices are merged. A slice reads a
// file into the slot after those of its distinct contents, so that a file that joins one frees
// its slot again: a group of copies needs two slots per slice however large it is.
// Exact comparison is by memcmp, through DistinctContents (distinct_contents.h).
#include "content_reader.h"

#include <fcntl.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "disk_order.h"
#include "distinct_contents.h"

namespace quorvane {
namespace {

constexpr std::int64_t kSampleBlock = 4096;
constexpr std::int64_t kSmallestSampleBlock = 256;
// Buffers up to this size are kept from one set to the next.
constexpr std::size_t kKeptBuffer = std::size_t{8} << 20;
// Files from this size on are read far ahead by the kernel.
constexpr std::int64_t kSequentialHint = std::int64_t{1} << 20;
// With a pool, reads are cut into about this many slices per thread, so that a thread that
// meets slow files does not hold the others up, but never into slices of fewer files than this.
constexpr std::size_t kSlicesPerThread = 4;
constexpr std::size_t kFewestFilesPerSlice = 16;
constexpr std::uint32_t kFailed = std::numeric_limits<std::uint32_t>::max();

}  // namespace

KeptHandle& KeptHandle::operator=(KeptHandle&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::move(other.handle_);
    budget_ = other.budget_;
  }
  return *this;
}

void KeptHandle::Close() {
  if (handle_.valid()) {
    handle_ = FileHandle();
    budget_->fetch_add(1, std::memory_order_relaxed);
  }
}

void FileNotes::Opened(std::uint32_t file, const struct stat& status) {
  const std::int64_t modified =
      static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
  const std::int64_t changed =
      static_cast<std::int64_t>(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec;
  if ((flags[file] & kTimed) == 0) {
    files[file].Note(FileTimes{modified, changed});
    flags[file] |= kTimed;
  } else if (files[file].Noted() != FileTimes{modified, changed}) {
    flags[file] |= kUnsteady;
  }
}

unsigned char* ContentReader::Buffer::Reserve(std::size_t size) {
  if (size > capacity_) {
    // Grown generously, since each new mapping costs page faults and each unmapping a TLB
    // flush on every core that runs a worker; pages never touched cost no memory.
    size = std::max({size, 2 * capacity_, std::size_t{256} << 10});
    Release();
    void* pages = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) {
      throw std::bad_alloc();  // as operator new would; the pass reports it
    }
    bytes_ = static_cast<unsigned char*>(pages);
    capacity_ = size;
  }
  return bytes_;
}

void ContentReader::Buffer::Release() {
  if (bytes_ != nullptr) {
    ::munmap(bytes_, capacity_);
    bytes_ = nullptr;
    capacity_ = 0;
  }
}

// The files begin to end - 1 of one read's group, read by one thread. Written by that thread
// alone while the slices are read.
struct ContentReader::Slice {
  std::size_t read = 0;
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
  std::size_t region = 0;                      // where its slots begin in the buffer
  std::vector<const unsigned char*> contents;  // its distinct contents, in order of first file
  std::vector<std::uint64_t> hashes;     // theirs, when the group has other slices to merge with
  std::vector<std::uint32_t> partOf;     // per distinct content, the part of the group it joins
  std::vector<std::uint32_t> contentOf;  // per file from begin: index in contents, or kFailed
};

ContentReader::ContentReader(const FileCatalogue& catalogue, const CandidateSets& candidates,
                             ReadBounds bounds, ScanProgress& progress, WorkerPool* pool,
                             std::atomic<std::ptrdiff_t>* openFileBudget, FileNotes* notes)
    : catalogue_(catalogue),
      candidates_(candidates),
      bounds_(bounds),
      progress_(progress),
      pool_(pool),
      notes_(notes),
      ownBudget_(static_cast<std::ptrdiff_t>(bounds.openFiles)),
      openFileBudget_(openFileBudget != nullptr ? *openFileBudget : ownBudget_) {}

std::int64_t ContentReader::BlockOf(const CandidateSet& set) const {
  const std::size_t count = set.filesEnd - set.filesBegin;
  return std::min(set.size, std::clamp(static_cast<std::int64_t>(bounds_.memory / count),
                                       kSmallestSampleBlock, kSampleBlock));
}

void ContentReader::Trim() {
  if (buffer_.capacity() > kKeptBuffer) {
    buffer_.Release();
  }
}

void ContentReader::Drop(const CandidateSet& set, const StageFile& file) {
  if (file.done < set.size) {
    progress_.compareSkipped.fetch_add(set.size - file.done, std::memory_order_relaxed);
  }
}

ContentReader::ReadOutcome ContentReader::Read(const CandidateSet& set, StageFile& file,
                                               unsigned char* into, std::size_t length,
                                               std::int64_t offset, std::int64_t& got) {
  if (ahead_ != nullptr) {
    ahead_->WaitFor(file);
  }
  FileHandle fresh;
  int fd = file.handle.get();
  if (!file.handle.valid()) {
    const FileId seen = candidates_.id(catalogue_, file.file);
    OpenedFile opened =
        OpenExpected(FullPath(catalogue_[candidates_.firstRecord(file.file)]), set.size, &seen);
    if (opened.error == NotTheExpectedFile || opened.error == ENOENT || opened.error == ENOTDIR) {
      // Gone, or changed since the walk: another length, no longer a regular file, or another
      // file put in its place. Its content is no longer what the catalogue lists.
      return ReadOutcome::kChanged;
    }
    if (opened.error != 0) {
      return ReadOutcome::kUnreadable;
    }
    if (notes_ != nullptr) {
      notes_->Opened(file.file, opened.status);
    }
    if (set.size >= kSequentialHint) {
      ::posix_fadvise(opened.handle.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    fresh = std::move(opened.handle);
    fd = fresh.get();
  }
  const std::int64_t n = ReadAt(fd, into, length, offset);
  if (n > 0) {
    got += n;
    file.done += n;
  }
  if (n < 0) {
    return ReadOutcome::kUnreadable;
  }
  if (n != static_cast<std::int64_t>(length)) {
    return ReadOutcome::kChanged;  // short: the file was cut meanwhile
  }
  if (fresh.valid() && file.done < set.size) {
    if (openFileBudget_.fetch_sub(1, std::memory_order_relaxed) > 0) {
      file.handle = KeptHandle(std::move(fresh), &openFileBudget_);
    } else {
      openFileBudget_.fetch_add(1, std::memory_order_relaxed);
    }
  }
  return ReadOutcome::kRead;
}

void ContentReader::ReadSlice(const CandidateSet& set, std::vector<GroupRead>& reads, Slice& slice,
                              unsigned char* base) {
  GroupRead& read = reads[slice.read];
  const std::size_t length = read.length;
  unsigned char* slots = base + slice.region;
  DistinctContents contents(length);
  std::int64_t got = 0;
  std::int64_t unreadable = 0;
  std::int64_t changed = 0;
  slice.contentOf.assign(slice.end - slice.begin, kFailed);
  for (std::uint32_t i = slice.begin; i < slice.end; ++i) {
    if (stopped_.load(std::memory_order_relaxed) || progress_.ShouldStop()) {
      stopped_.store(true, std::memory_order_relaxed);
      break;
    }
    unsigned char* bytes = slots + contents.size() * length;
    if (const ReadOutcome outcome = Read(set, read.files[i], bytes, length, read.offset, got);
        outcome != ReadOutcome::kRead) {
      read.files[i].handle.Close();
      const bool isChanged = outcome == ReadOutcome::kChanged;
      ++(isChanged ? changed : unreadable);
      progress_.KeepLeftOutPath(
          isChanged ? LeftOutCause::kFileChanged : LeftOutCause::kFileUnreadable,
          FullPath(catalogue_[candidates_.firstRecord(read.files[i].file)]));
      if (notes_ != nullptr) {
        notes_->Failed(read.files[i].file);
      }
      continue;
    }
    slice.contentOf[i - slice.begin] = contents.Find(bytes);
    if (read.files[i].done == set.size) {
      read.files[i].handle.Close();  // nothing more to read of it
    }
  }
  // Hashed here rather than in the merge, which one thread does for the whole group.
  const bool merged = slice.begin > 0 || slice.end < read.files.size();
  slice.contents.resize(contents.size());
  slice.hashes.resize(merged ? contents.size() : 0);
  for (std::size_t c = 0; c < contents.size(); ++c) {
    slice.contents[c] = contents.bytes(c);
    if (merged) {
      slice.hashes[c] = contents.HashOf(c);
    }
  }
  progress_.compareRead.fetch_add(got, std::memory_order_relaxed);
  if (unreadable > 0) {
    progress_.filesUnreadable.fetch_add(unreadable, std::memory_order_relaxed);
  }
  if (changed > 0) {
    progress_.filesChanged.fetch_add(changed, std::memory_order_relaxed);
  }
}

std::vector<ContentReader::Part> ContentReader::ReadAndSplit(const CandidateSet& set,
                                                             std::vector<GroupRead> reads) {
  // Groups of one need no reading; the others are cut into slices.
  std::size_t files = 0;
  for (GroupRead& read : reads) {
    if (read.files.size() < 2) {
      for (const StageFile& file : read.files) {
        Drop(set, file);
      }
      read.files.clear();
    }
    files += read.files.size();
  }
  const std::size_t perSlice =
      reads_together()
          ? std::max(kFewestFilesPerSlice, (files + kSlicesPerThread * pool_->workers() - 1) /
                                               (kSlicesPerThread * pool_->workers()))
          : std::numeric_limits<std::size_t>::max();
  std::vector<Slice> slices;
  std::vector<std::size_t> firstSlice(reads.size() + 1);
  std::size_t bytes = 0;
  for (std::size_t r = 0; r < reads.size(); ++r) {
    firstSlice[r] = slices.size();
    const auto count = static_cast<std::uint32_t>(reads[r].files.size());
    for (std::uint32_t begin = 0; begin < count;) {
      const auto end = static_cast<std::uint32_t>(std::min<std::size_t>(count, begin + perSlice));
      slices.push_back(Slice{r, begin, end, bytes + begin * reads[r].length, {}, {}, {}, {}});
      begin = end;
    }
    bytes += count * reads[r].length;
  }
  firstSlice[reads.size()] = slices.size();
  unsigned char* base = buffer_.Reserve(bytes);  // untouched pages are free
  const auto readSlice = [&](std::size_t s, unsigned) { ReadSlice(set, reads, slices[s], base); };
  if (reads_together()) {
    pool_->Run(slices.size(), readSlice);
  } else {
    for (std::size_t s = 0; s < slices.size(); ++s) {
      readSlice(s, 0);
    }
  }
  if (stopped()) {
    return {};
  }

  // Each group's slices merged: their distinct contents compared across slices, in order, so
  // that the parts keep the files' order.
  std::vector<std::vector<std::uint32_t>> partSizes(reads.size());
  const auto merge = [&](std::size_t r, unsigned) {
    DistinctContents contents(reads[r].length);
    const bool oneSlice = firstSlice[r + 1] - firstSlice[r] == 1;
    for (std::size_t s = firstSlice[r]; s < firstSlice[r + 1]; ++s) {
      Slice& slice = slices[s];
      slice.partOf.resize(slice.contents.size());
      for (std::size_t c = 0; c < slice.contents.size(); ++c) {
        // A group read in one slice has its distinct contents already.
        slice.partOf[c] = oneSlice ? static_cast<std::uint32_t>(c)
                                   : contents.Find(slice.contents[c], &slice.hashes[c]);
      }
    }
    std::vector<std::uint32_t>& sizes = partSizes[r];
    sizes.assign(oneSlice ? slices[firstSlice[r]].contents.size() : contents.size(), 0);
    for (std::size_t s = firstSlice[r]; s < firstSlice[r + 1]; ++s) {
      for (const std::uint32_t content : slices[s].contentOf) {
        if (content != kFailed) {
          ++sizes[slices[s].partOf[content]];
        }
      }
    }
  };
  // Files without a partner, or whose read failed, leave here: closed by the threads that read
  // them, since closing thousands of files is a system call each.
  const auto leave = [&](std::size_t s, unsigned) {
    Slice& slice = slices[s];
    GroupRead& read = reads[slice.read];
    for (std::uint32_t i = slice.begin; i < slice.end; ++i) {
      const std::uint32_t content = slice.contentOf[i - slice.begin];
      if (content == kFailed || partSizes[slice.read][slice.partOf[content]] < 2) {
        Drop(set, read.files[i]);
        read.files[i].handle.Close();
      }
    }
  };
  if (reads_together()) {
    pool_->Run(reads.size(), merge);
    pool_->Run(slices.size(), leave);
  } else {
    for (std::size_t r = 0; r < reads.size(); ++r) {
      merge(r, 0);
    }
    for (std::size_t s = 0; s < slices.size(); ++s) {
      leave(s, 0);
    }
  }
  std::vector<Part> out;
  for (std::size_t r = 0; r < reads.size(); ++r) {
    std::vector<Group> parts(partSizes[r].size());
    for (std::size_t s = firstSlice[r]; s < firstSlice[r + 1]; ++s) {
      const Slice& slice = slices[s];
      for (std::uint32_t i = slice.begin; i < slice.end; ++i) {
        const std::uint32_t content = slice.contentOf[i - slice.begin];
        if (content != kFailed && partSizes[r][slice.partOf[content]] >= 2) {
          parts[slice.partOf[content]].push_back(std::move(reads[r].files[i]));
        }
      }
    }
    for (Group& part : parts) {
      if (!part.empty()) {
        out.push_back(Part{std::move(part), r});
      }
    }
  }
  return out;
}

}  // namespace quorvane
