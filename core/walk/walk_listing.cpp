// SPDX-License-Identifier: GPL-3.0-or-later
// The listing pass: opening folders within the descriptor limit, listing them once per folder,
// and the stack of folders that the workers share.
#include "walk_listing.h"

#include <sys/stat.h>

#include <system_error>
#include <thread>
#include <utility>

#include "folder_listing.h"
#include "posix_file.h"

namespace quorvane::walk_listing {
namespace {

// The path to list or look at an entry from: a list path that ends in "/" (the root) gets none
// added.
std::string ChildPath(std::string_view listPath, const char* name) {
  if (!listPath.empty() && listPath.back() == '/') {
    listPath.remove_suffix(1);
  }
  return JoinedPath(listPath, name);
}

// Opens path for listing into listing; returns 0 or the errno. A lack of descriptors is waited
// out, not returned, unless nothing of the walk frees one for a few seconds.
int OpenFolder(Walk& walk, const std::string& path, std::optional<FolderListing>& listing) {
  int idle = 0;
  for (;;) {
    listing.emplace(path);
    const int error = listing->error();
    if (error == 0) {
      walk.gate.Opened();
      return 0;
    }
    listing.reset();
    if (error != EMFILE && error != ENFILE) {
      return error;
    }
    if (walk.progress.ShouldStop()) {
      return Cancelled;
    }
    if (!walk.gate.WaitForClose() && ++idle > kIdleRetries) {
      return error;
    }
  }
}

}  // namespace

void ListFolder(const Task& task, Walk& walk, Scratch& scratch, std::vector<Task>& found) {
  Child& slot = *task.slot;
  if (walk.progress.ShouldStop()) {
    slot.error = Cancelled;
    return;
  }
  if (walk.outOfMemory.load(std::memory_order_relaxed)) {
    slot.error = ENOMEM;
    return;
  }
  std::optional<FolderListing> listing;
  if (const int error = OpenFolder(walk, task.path, listing); error != 0) {
    slot.error = error;
    return;
  }
  struct Close {
    std::optional<FolderListing>& listing;
    DescriptorGate& gate;
    ~Close() {
      listing.reset();
      gate.Closed();
    }
  } close{listing, walk.gate};
  const dev_t device = listing->device();
  // A folder on the file system of its parent is on no kernel file system: only a mount point
  // can change the answer.
  if (task.parentDevice != device && walk.kernel.Holds(device, listing->fd())) {
    slot.error = KernelFileSystemFolder;
    return;
  }
  Listing* own = nullptr;
  {
    Walk::Shard& shard = walk.ShardOf(listing->id());
    std::lock_guard lock(shard.mutex);
    auto [it, first] = shard.byId.try_emplace(listing->id(), nullptr);
    if (!first) {
      slot.listing = it->second;
      ++it->second->paths;
      return;
    }
    own = &shard.listings.emplace_back();
    own->id = listing->id();
    own->paths = 1;
    it->second = own;
  }
  slot.listing = own;
  walk.progress.SetCurrentFolder(task.path);
  scratch.items.clear();
  scratch.names.clear();
  scratch.subfolderPaths.clear();
  std::size_t files = 0;
  FolderListing::Entry entry;
  while (listing->Next(entry)) {
    if (walk.progress.ShouldStop()) {
      slot.error = Cancelled;
      return;
    }
    if (!walk.pattern.Matches(entry.name) ||
        (walk.filter != nullptr && LeavesOutName(*walk.filter, entry.name))) {
      continue;
    }
    struct stat status {};
    int statError = 0;
    bool link = entry.hint == FolderListing::Hint::kLink;
    if (entry.hint == FolderListing::Hint::kUnknown) {
      statError = listing->StatEntryItself(entry.name, status);
      link = statError == 0 && S_ISLNK(status.st_mode);
    }
    bool folder = entry.hint == FolderListing::Hint::kFolder;
    if (!folder && (statError == 0 && (entry.hint != FolderListing::Hint::kUnknown || link))) {
      statError = listing->StatEntry(entry.name, status);
    }
    if (!folder && statError == 0) {
      folder = S_ISDIR(status.st_mode);
    }
    if (link && statError == 0 && walk.filter != nullptr &&
        LeavesOutLink(*walk.filter, walk.startReal, ChildPath(task.path, entry.name))) {
      continue;
    }
    if (!folder && walk.filter != nullptr && statError == 0 &&
        (status.st_size < walk.filter->minSize || status.st_size > walk.filter->maxSize)) {
      continue;  // before its name goes into the listing
    }
    Item item;
    item.at = static_cast<std::uint32_t>(scratch.names.size());
    item.length = static_cast<std::uint16_t>(std::char_traits<char>::length(entry.name));
    scratch.names.append(entry.name, item.length);
    if (folder) {
      item.kind = link ? Item::kFolderLink : Item::kFolder;
      item.size = static_cast<std::int64_t>(scratch.subfolderPaths.size());
      scratch.subfolderPaths.push_back(ChildPath(task.path, entry.name));
    } else {
      ++files;
      if (statError == 0) {
        item.size = static_cast<std::int64_t>(status.st_size);
        SetFileId(item, IdOf(status), own->id.device, scratch.names);
        if (walk.keepTimes) {
          const FileTimes times{static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 +
                                    status.st_mtim.tv_nsec,
                                static_cast<std::int64_t>(status.st_ctim.tv_sec) * 1000000000 +
                                    status.st_ctim.tv_nsec};
          scratch.names.append(reinterpret_cast<const char*>(&times), sizeof times);
        }
        if (status.st_dev != device &&
            walk.kernel.Holds(status.st_dev, ChildPath(task.path, entry.name))) {
          item.kind = Item::kFileNeverRead;
        }
      }  // a dangling link or an entry gone meanwhile: size 0, id unknown
    }
    scratch.items.push_back(item);
  }
  if (!scratch.items.empty()) {  // an empty folder takes no place in a block
    const std::size_t itemBytes = scratch.items.size() * sizeof(Item);
    char* placed = walk.blocks.Take(scratch.block, itemBytes + scratch.names.size());
    std::memcpy(placed, scratch.items.data(), itemBytes);
    std::memcpy(placed + itemBytes, scratch.names.data(), scratch.names.size());
    own->items = reinterpret_cast<const Item*>(placed);
    own->names = placed + itemBytes;
    own->itemCount = static_cast<std::uint32_t>(scratch.items.size());
    own->block = scratch.block;
  }
  own->children.resize(scratch.subfolderPaths.size());
  for (std::size_t i = 0; i < scratch.subfolderPaths.size(); ++i) {
    found.push_back(Task{&own->children[i], std::move(scratch.subfolderPaths[i]), device});
  }
  walk.files.fetch_add(files, std::memory_order_relaxed);
  walk.folders.fetch_add(1, std::memory_order_relaxed);
  walk.progress.filesFound.fetch_add(static_cast<std::int64_t>(files), std::memory_order_relaxed);
  walk.progress.foldersFound.fetch_add(1, std::memory_order_relaxed);
}

namespace {

// Folders waiting to be listed, taken last in first out so that the waiting set stays small.
class WorkStack {
 public:
  explicit WorkStack(std::vector<Task> first)
      : waiting_(std::move(first)), unfinished_(waiting_.size()) {}

  // The next folder to list, or false once every folder has been listed.
  bool Take(Task& task) {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return !waiting_.empty() || unfinished_ == 0; });
    if (waiting_.empty()) {
      return false;
    }
    task = std::move(waiting_.back());
    waiting_.pop_back();
    return true;
  }

  // One taken folder is listed; found are its subfolders. False when there was no memory to
  // take them, which leaves them unlisted; the bookkeeping holds either way, so no worker waits
  // for ever.
  bool Finish(std::vector<Task>& found) {
    std::lock_guard lock(mutex_);
    std::size_t count = found.size();
    bool taken = true;
    try {
      waiting_.reserve(waiting_.size() + count);
    } catch (const std::bad_alloc&) {
      count = 0;
      taken = false;
    }
    std::move(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(count),
              std::back_inserter(waiting_));
    unfinished_ += count;
    --unfinished_;
    if (unfinished_ == 0 || count > 1) {
      ready_.notify_all();
    } else if (count == 1) {
      ready_.notify_one();
    }
    return taken;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<Task> waiting_;
  std::size_t unfinished_;  // folders handed in and not yet listed
};

void Work(WorkStack& stack, Walk& walk) {
  Scratch scratch;
  std::vector<Task> found;
  Task task;
  while (stack.Take(task)) {
    found.clear();
    try {
      ListFolder(task, walk, scratch, found);
    } catch (const std::bad_alloc&) {
      // The walk as a whole gives ENOMEM; what this folder found is dropped with it.
      walk.outOfMemory.store(true, std::memory_order_relaxed);
      found.clear();
    }
    if (!stack.Finish(found)) {
      walk.outOfMemory.store(true, std::memory_order_relaxed);
    }
  }
}

}  // namespace

bool ListAll(std::vector<Task> found, Walk& walk, int threads) {
  WorkStack stack(std::move(found));
  std::vector<std::thread> helpers;
  for (int i = 1; i < threads; ++i) {
    try {
      helpers.emplace_back(Work, std::ref(stack), std::ref(walk));
    } catch (const std::exception&) {
      break;  // no thread or no memory for one: fewer threads only make the walk slower
    }
  }
  Work(stack, walk);
  for (auto& helper : helpers) {
    helper.join();
  }
  return !helpers.empty();
}

}  // namespace quorvane::walk_listing
