// SPDX-License-Identifier: GPL-3.0-or-later
// The listing pass of the folder walk (folder_walk.cpp): worker threads take folders from a
// shared stack, list each one and stat its entries relative to the open folder, into listings
// that the assembling pass then turns into records in walk order. Each folder (device and inode)
// is listed once per walk, however many paths lead to it. Internal to the walk.
#pragma once

#include <sys/mman.h>
#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "file_catalogue.h"
#include "kernel_file_systems.h"
#include "scan_progress.h"
#include "walk_filter.h"
#include "walk_outcomes.h"
#include "walk_paths.h"

namespace quorvane::walk_listing {

struct FileIdHash {
  std::size_t operator()(const FileId& id) const {
    return std::hash<std::uint64_t>()(id.inode * 0x9e3779b97f4a7c15ULL ^ id.device);
  }
};

// One entry that a folder's listing delivered and the walk keeps. Kept small and without
// allocations of its own, since there is one per file until the catalogue is assembled.
struct Item {
  enum Kind : std::uint8_t {
    kFile,
    kFileNeverRead,  // a file on a kernel file system, reached through a link
    kFolder,
    kFolderLink,  // a link that leads to a folder
  };
  // Where a file's device is. Nearly every file lies on its folder's device; the few that a link
  // leads elsewhere carry theirs in the 8 bytes behind their name in names.
  enum Device : std::uint8_t {
    kNoId,  // it could not be stat()ed: the id is {0, 0}
    kFolderDevice,
    kOtherDevice,
  };
  std::int64_t size = 0;     // a file: its length; a folder: its index in children
  std::uint64_t inode = 0;   // a file: the inode it leads to
  std::uint32_t at = 0;      // the name's start in names
  std::uint16_t length = 0;  // the name's length
  Kind kind = kFile;
  Device device = kNoId;
};
static_assert(sizeof(Item) == 24);

// Records in item the file id that an entry of a folder on folderDevice leads to; names holds
// the item's name last.
inline void SetFileId(Item& item, const FileId& id, std::uint64_t folderDevice,
                      std::string& names) {
  item.inode = id.inode;
  if (id == FileId{}) {
    item.device = Item::kNoId;
  } else if (id.device == folderDevice) {
    item.device = Item::kFolderDevice;
  } else {
    item.device = Item::kOtherDevice;
    names.append(reinterpret_cast<const char*>(&id.device), sizeof id.device);
  }
}

struct Listing;

// Where a subfolder entry leads: the listing of that folder, or why there is none.
struct Child {
  Listing* listing = nullptr;
  int error = 0;  // an errno, KernelFileSystemFolder or Cancelled
};

// Memory for the listings' entries and names: each worker fills blocks of its own, mapped for
// the walk alone, one listing after another, and a block goes back to the system as soon as the
// assembling pass has used up every listing in it. Workers list neighbouring folders one after
// the other, and the assembling pass takes them in that order too, so blocks empty as the
// catalogue grows, and the two are not both at their full size at the end of the walk.
class ListingBlocks {
 public:
  struct Block {
    char* bytes = nullptr;
    std::size_t size = 0;
    std::size_t used = 0;
    std::size_t listings = 0;  // listings placed here and not yet released
  };
  ListingBlocks() = default;
  ListingBlocks(const ListingBlocks&) = delete;
  ListingBlocks& operator=(const ListingBlocks&) = delete;
  ~ListingBlocks() {
    for (const Block& block : blocks_) {
      ::munmap(block.bytes, block.size);
    }
  }
  // bytes in a worker's current block (current: nullptr at first), or in a new one that becomes
  // current; a listing too large for a block gets one of its own. Throws std::bad_alloc.
  char* Take(Block*& current, std::size_t bytes) {
    bytes = (bytes + 7) & ~std::size_t{7};  // entries stay aligned
    if (current == nullptr || current->size - current->used < bytes) {
      const std::size_t size = std::max(bytes, kBlockBytes);
      void* mapped =
          ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (mapped == MAP_FAILED) {
        throw std::bad_alloc();
      }
      std::lock_guard lock(mutex_);
      try {
        current = &blocks_.emplace_back(Block{static_cast<char*>(mapped), size, 0, 0});
      } catch (...) {
        ::munmap(mapped, size);
        throw;
      }
    }
    char* at = current->bytes + current->used;
    current->used += bytes;
    ++current->listings;
    return at;
  }
  // One listing of block is used up; its pages go once all are. Called by one thread at a time,
  // once the workers are done.
  static void Release(Block& block) {
    if (--block.listings == 0) {
      ::madvise(block.bytes, block.size, MADV_DONTNEED);
    }
  }

 private:
  static constexpr std::size_t kBlockBytes = std::size_t{256} << 10;
  std::mutex mutex_;
  std::deque<Block> blocks_;  // a deque: blocks never move, workers hold pointers to them
};

// The entries of one folder, in listing order.
struct Listing {
  FileId id;
  const Item* items = nullptr;  // in a block, followed by the names
  const char* names = nullptr;  // the names of items, one after the other
  std::uint32_t itemCount = 0;
  ListingBlocks::Block* block = nullptr;
  std::vector<Child> children;
  std::uint32_t paths = 0;  // child slots that lead here; once the listing pass is over, final
};

// A folder waiting to be listed: the slot its listing goes to and where to open it.
struct Task {
  Child* slot = nullptr;
  std::string path;
  std::optional<dev_t> parentDevice;  // none for the first folder: its file system is asked
};

// A worker's buffers for the folder it lists; the listing then gets copies of exactly the size
// needed, so that no listing keeps the spare capacity of a growing vector.
struct Scratch {
  std::vector<Item> items;
  std::string names;
  std::vector<std::string> subfolderPaths;
  ListingBlocks::Block* block = nullptr;  // the worker's current block
};

// Lets a worker that found no descriptor free wait until a listing of the walk closes one.
// Opening and closing cost two atomic operations; the lock is taken only while someone waits.
class DescriptorGate {
 public:
  void Opened() { open_.fetch_add(1, std::memory_order_relaxed); }
  void Closed() {
    open_.fetch_sub(1, std::memory_order_relaxed);
    closed_.fetch_add(1, std::memory_order_release);
    if (waiting_.load(std::memory_order_acquire) > 0) {
      std::lock_guard lock(mutex_);
      closedCv_.notify_all();
    }
  }
  // Waits for the next close of a listing of the walk, at most a moment. False when none of
  // them was open: the descriptors are held elsewhere in the process, and it only slept.
  bool WaitForClose() {
    std::unique_lock lock(mutex_);
    waiting_.fetch_add(1, std::memory_order_acq_rel);
    const std::uint64_t seen = closed_.load(std::memory_order_acquire);
    const bool listingsOpen = open_.load(std::memory_order_relaxed) > 0;
    closedCv_.wait_for(
        lock, listingsOpen ? std::chrono::milliseconds(100) : std::chrono::milliseconds(10),
        [&] { return closed_.load(std::memory_order_acquire) != seen; });
    waiting_.fetch_sub(1, std::memory_order_acq_rel);
    return listingsOpen;
  }

 private:
  std::atomic<std::int64_t> open_{0};
  std::atomic<std::uint64_t> closed_{0};
  std::atomic<int> waiting_{0};
  std::mutex mutex_;
  std::condition_variable closedCv_;
};

// How long a worker goes on trying when no listing of the walk holds a descriptor that it could
// wait for: the rest of the process then holds them all, and may free them.
constexpr int kIdleRetries = 300;  // of 10 ms

// What every worker of one walk shares.
struct Walk {
  Walk(std::string_view patternText, ScanProgress& watcher, const WalkFilter* leftOut)
      : pattern(patternText), progress(watcher), filter(leftOut) {}
  NamePattern pattern;
  ScanProgress& progress;
  const WalkFilter* filter;  // or nullptr
  std::string startReal;     // with a filter, the real path of the first folder (LeavesOutLink)
  KernelFileSystems kernel;
  DescriptorGate gate;
  ListingBlocks blocks;
  // The listings by folder, in shards with a lock each, so that the workers seldom meet there.
  struct Shard {
    std::mutex mutex;  // guards byId, listings and the paths of these listings
    std::unordered_map<FileId, Listing*, FileIdHash> byId;
    std::deque<Listing> listings;
  };
  static constexpr std::size_t kShards = 64;
  Shard shards[kShards];
  Shard& ShardOf(const FileId& id) { return shards[FileIdHash()(id) % kShards]; }
  std::atomic<std::size_t> files{0};    // files of the folders listed
  std::atomic<std::size_t> folders{0};  // folders listed
  // Set by the worker that first ran out of memory; the others then list nothing more.
  std::atomic<bool> outOfMemory{false};
  // Every file's times go into names behind its name and device (TimesOf), for a rescan.
  bool keepTimes = false;
};

// What SetFileId recorded.
inline FileId FileIdOf(const Item& item, const Listing& listing) {
  switch (item.device) {
    case Item::kNoId:
      break;
    case Item::kFolderDevice:
      return FileId{listing.id.device, item.inode};
    case Item::kOtherDevice: {
      FileId id{0, item.inode};
      std::memcpy(&id.device, listing.names + item.at + item.length, sizeof id.device);
      return id;
    }
  }
  return FileId{};
}

// What ListFolder recorded of a file's times with Walk::keepTimes; {0, 0} for one not stat()ed.
inline FileTimes TimesOf(const Item& item, const Listing& listing) {
  FileTimes times;
  if (item.device != Item::kNoId) {
    const char* at = listing.names + item.at + item.length +
                     (item.device == Item::kOtherDevice ? sizeof(std::uint64_t) : 0);
    std::memcpy(&times, at, sizeof times);
  }
  return times;
}

// Lists the folder of task into a listing of its own, or points the task's slot at the listing
// that another path to the same folder made; adds the tasks for its subfolders to found.
void ListFolder(const Task& task, Walk& walk, Scratch& scratch, std::vector<Task>& found);

// Lists the folders of found and every folder below them, on this thread and up to threads - 1
// helpers; true when helpers ran (their memory then lies in malloc arenas of their own).
bool ListAll(std::vector<Task> found, Walk& walk, int threads);

}  // namespace quorvane::walk_listing
