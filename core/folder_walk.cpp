// The folder walk.
//
// The walk runs in two passes. The listing pass opens and lists folders in parallel: worker
// threads take folders from a shared stack, list each one and stat its entries relative to the
// open folder. Each folder (device and inode) is listed once per walk, however many paths lead
// to it; a later path to a folder already opened points at the same listing. The assembling
// pass then goes depth first, on one thread, over the listings from the walk's first folder and
// appends the records in walk order, deciding there, in that order, which paths are walked: so
// the catalogue is exactly that of a sequential walk whatever the threads did, and the same on
// every run.
//
// Which paths are walked. A folder reached without links is walked in its place. A folder
// reached through a link (anywhere on its path) is walked there only if no earlier path in
// walk order reached it through a link, so link webs that reach one folder many times cost
// one walk of it; a folder already on the way down is never entered again. Both keep the
// walk linear in the real tree. Folders on the kernel's own file systems are not entered.
//
// Descriptors. Each worker holds one open folder at a time; the number of workers is kept within
// the open-file limit, which is raised first, and a worker that still finds no descriptor free
// waits for another listing to close and tries again, so that a shortage never leaves a folder
// out.
#include "folder_walk.h"

#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "folder_listing.h"
#include "kernel_file_systems.h"
#include "posix_file.h"
#include "walk_paths.h"

namespace quorvane {
namespace {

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
void SetFileId(Item& item, const FileId& id, std::uint64_t folderDevice, std::string& names) {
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
};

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

// Lists the folder of task into a listing of its own, or points the task's slot at the listing
// that another path to the same folder made; adds the tasks for its subfolders to found.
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
    Item item;
    item.at = static_cast<std::uint32_t>(scratch.names.size());
    item.length = static_cast<std::uint16_t>(std::char_traits<char>::length(entry.name));
    scratch.names.append(entry.name, item.length);
    if (folder) {
      item.kind = link ? Item::kFolderLink : Item::kFolder;
      item.size = static_cast<std::int64_t>(scratch.subfolderPaths.size());
      scratch.subfolderPaths.push_back(ChildPath(task.path, entry.name));
    } else {
      if (walk.filter != nullptr && statError == 0 &&
          (status.st_size < walk.filter->minSize || status.st_size > walk.filter->maxSize)) {
        continue;
      }
      ++files;
      if (statError == 0) {
        item.size = static_cast<std::int64_t>(status.st_size);
        SetFileId(item, IdOf(status), own->id.device, scratch.names);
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

// The assembling pass: records in walk order, and the count of what it left out.
struct Assembly {
  Assembly(FileCatalogue& target, std::string_view patternText, ScanProgress& watcher,
           const WalkFilter* leftOut, std::size_t startLength)
      : catalogue(target),
        pattern(patternText),
        progress(watcher),
        filter(leftOut != nullptr && !leftOut->paths.empty() ? leftOut : nullptr),
        startText(startLength) {}
  FileCatalogue& catalogue;
  std::string_view pattern;
  ScanProgress& progress;
  const WalkFilter* filter;  // only when it has path patterns
  std::size_t startText;     // the length of the first level's folder text
  std::vector<FileId> way;   // the folders from the first one down to the one being assembled
  std::unordered_set<FileId, FileIdHash> walkedThroughLink;
  std::int64_t folders = 0;
  bool full = false;  // the catalogue could take no more records
};

void CountLeftOut(ScanProgress& progress, int error) {
  ScanProgress::Counter* counter = &progress.foldersOtherError;
  switch (error) {
    case Cancelled:
      return;
    case EACCES:
    case EPERM:
      counter = &progress.foldersNoPermission;
      break;
    case ENOENT:
    case ENOTDIR:
      counter = &progress.foldersVanished;
      break;
    case ENAMETOOLONG:
      counter = &progress.foldersPathTooLong;
      break;
    case KernelFileSystemFolder:
      counter = &progress.foldersKernelFileSystem;
      break;
    default:
      break;
  }
  counter->fetch_add(1, std::memory_order_relaxed);
}

// What SetFileId recorded.
FileId FileIdOf(const Item& item, const Listing& listing) {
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

// Appends the records of listing's tree, reached with the folder text text, in walk order.
// throughLink: a link lies on the way here. alone: this is the only path to the listing and to
// every folder above it, so its entries are never needed again and are freed behind.
void Append(Assembly& a, Listing& listing, std::string_view text, bool throughLink, bool alone) {
  a.way.push_back(listing.id);
  ++a.folders;
  // The catalogue's own entry for the folder once its first record is in, so that the text is
  // stored once however often the folder's records are interrupted by a subfolder's.
  FolderText folder(text);
  for (const Item& item : std::span(listing.items, listing.itemCount)) {
    if (a.full) {
      break;
    }
    const std::string_view name(listing.names + item.at, item.length);
    if (a.filter != nullptr &&
        LeavesOutPath(*a.filter, SubfolderText(text, name).substr(a.startText + 1))) {
      continue;
    }
    if (item.kind == Item::kFile || item.kind == Item::kFileNeverRead) {
      FileRecord record;
      record.size = item.size;
      record.folder = folder;
      record.name = name;
      record.id = FileIdOf(item, listing);
      record.neverRead = item.kind == Item::kFileNeverRead;
      if (!a.catalogue.InsertAfterCurrent(record)) {
        a.full = true;
        break;
      }
      if (folder.entry() == FolderText::kNoEntry) {
        folder = a.catalogue.Current().folder;
      }
      continue;
    }
    const std::string subText = SubfolderText(text, name);
    if (SearchTextLength(subText, a.pattern) > SearchTextLimit) {
      a.progress.foldersPathTooLong.fetch_add(1, std::memory_order_relaxed);
      continue;
    }
    const Child& child = listing.children[static_cast<std::size_t>(item.size)];
    if (child.listing == nullptr) {
      CountLeftOut(a.progress, child.error);
      continue;
    }
    Listing& next = *child.listing;
    if (std::find(a.way.begin(), a.way.end(), next.id) != a.way.end()) {
      // Back into its own way down: entering it would repeat that tree until the length limit.
      a.progress.foldersLinkLoop.fetch_add(1, std::memory_order_relaxed);
      continue;
    }
    const bool viaLink = throughLink || item.kind == Item::kFolderLink;
    if (viaLink && !a.walkedThroughLink.insert(next.id).second) {
      a.progress.foldersLinkAlreadyWalked.fetch_add(1, std::memory_order_relaxed);
      continue;
    }
    Append(a, next, subText, viaLink, alone && next.paths == 1);
  }
  a.way.pop_back();
  if (alone) {
    listing.items = nullptr;
    listing.names = nullptr;
    listing.itemCount = 0;
    if (listing.block != nullptr) {
      ListingBlocks::Release(*listing.block);
      listing.block = nullptr;
    }
    std::vector<Child>().swap(listing.children);
  }
}

// Listing is mostly waiting for the kernel and the disk, so a few threads pay off even on a
// small machine; past 16 the file system's own locks eat the gain (measured on 200,000 files).
int DefaultThreads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(cores, 4u, 16u));
}

// Adds to counter what the assembling pass found beyond what the listing pass counted, so
// that the counter only ever grows and ends at what the walk gives.
void AddBeyond(ScanProgress::Counter& counter, std::int64_t assembled, std::int64_t listed) {
  if (assembled > listed) {
    counter.fetch_add(assembled - listed, std::memory_order_relaxed);
  }
}

}  // namespace

int ScanFolderWithThreads(FileCatalogue& catalogue, std::string_view folder,
                          std::string_view pattern, int depth, int threads, ScanProgress* progress,
                          const WalkFilter* filter) {
  ScanProgress unwatched;
  if (progress == nullptr) {
    progress = &unwatched;
  }
  // A walk that fails to start clears the catalogue like one that finds nothing; only a stopped
  // walk leaves it as it was.
  const auto fail = [&](int error) {
    if (depth == 0 && error != Cancelled) {
      catalogue.Clear();
    }
    return error;
  };
  std::optional<WalkStart> start = StartOfWalk(folder);
  if (!start) {
    return fail(ENOENT);
  }
  if (SearchTextLength(start->folderText, pattern) > SearchTextLimit) {
    return fail(ENAMETOOLONG);
  }
  RaiseSoftOpenFileLimit();
  // Each worker holds one folder open; half of what is spare leaves the rest to the others.
  if (threads <= 0) {
    threads = DefaultThreads();
  }
  threads = static_cast<int>(
      std::clamp<std::size_t>(SpareFileDescriptors() / 2, 1, static_cast<std::size_t>(threads)));
  Walk walk(pattern, *progress, filter);
  Child root;
  std::vector<Task> found;
  try {
    Scratch scratch;
    ListFolder(Task{&root, std::move(start->listPath), std::nullopt}, walk, scratch, found);
  } catch (const std::bad_alloc&) {
    return fail(ENOMEM);
  }
  if (root.listing == nullptr) {
    return fail(root.error);
  }
  bool helped = false;
  if (!found.empty()) {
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
    helped = !helpers.empty();
  }
  if (progress->ShouldStop()) {
    return Cancelled;  // the catalogue is left as it was
  }
  if (walk.outOfMemory.load(std::memory_order_relaxed)) {
    return fail(ENOMEM);
  }
  if (depth == 0) {
    catalogue.Clear();
  }
  const std::int32_t before = catalogue.size();
  const std::size_t startText = start->folderText.size();
  Assembly assembly(catalogue, pattern, *progress, filter, startText);
  try {
    catalogue.reserve(std::min<std::size_t>(static_cast<std::size_t>(before) + walk.files.load(),
                                            FileCatalogue::kMostRecords));
    Append(assembly, *root.listing, start->folderText, false, root.listing->paths == 1);
  } catch (const std::bad_alloc&) {
    catalogue.Clear();  // what was assembled is no walk's result, and the memory is needed
    return ENOMEM;
  }
  // The listing pass counted each folder once; paths through links may add to that.
  AddBeyond(progress->filesFound, catalogue.size() - before,
            static_cast<std::int64_t>(walk.files.load()));
  AddBeyond(progress->foldersFound, assembly.folders,
            static_cast<std::int64_t>(walk.folders.load()));
  for (Walk::Shard& shard : walk.shards) {
    // Every block goes, not only the listings: what stays among the freed entries keeps their
    // pages from going back.
    std::deque<Listing>().swap(shard.listings);
    std::unordered_map<FileId, Listing*, FileIdHash>().swap(shard.byId);
  }
#ifdef __GLIBC__
  if (helped) {
    // The listings were allocated by the helper threads, in their own malloc arenas, which the
    // catalogue on this thread could not reuse; give those pages back before the next stage.
    ::malloc_trim(0);
  }
#endif
  return assembly.full ? CatalogueFull : 0;
}

int ScanFolder(FileCatalogue& catalogue, std::string_view folder, ScanProgress* progress,
               const WalkFilter* filter) {
  return ScanFolderWithThreads(catalogue, folder, "*.*", 0, 0, progress, filter);
}

}  // namespace quorvane
