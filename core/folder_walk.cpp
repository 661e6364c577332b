// The folder walk.
//
// The tree is listed in parallel and assembled in order. Worker threads take folders from a
// shared stack, list each one, stat its entries relative to the open folder and keep the outcome
// in that folder's node: the entries it takes, in listing order, with a subfolder's node standing
// in the place where the subfolder's entry came. When every folder is listed, one depth-first
// pass over the nodes appends the records, so the catalogue is exactly that of a sequential walk
// whatever the threads did in between. Each worker holds one open folder at a time, so the
// number of open descriptors stays at the number of threads.
//
// Cost per file is one fstatat() relative to the open folder. Entries the listing already marks
// as folders are not stat()ed at all: opening them for their own listing gives the device and
// inode that the check against the way down needs.
#include "folder_walk.h"

#include <malloc.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "folder_listing.h"
#include "posix_file.h"
#include "walk_texts.h"

namespace quorvane {
namespace {

struct FolderNode;

// One entry that a folder's listing delivered and the walk keeps: a file, or a subfolder whose
// whole tree goes in its place. Kept small and without allocations of its own, since there is
// one per file until the catalogue is assembled.
struct Item {
  static constexpr std::uint32_t kSubfolder = UINT32_MAX;
  std::int64_t size = 0;
  FileId id;
  std::uint32_t at = 0;               // a file: its name's start in names; else subfolder index
  std::uint32_t length = kSubfolder;  // a file: its name's length
};

struct FolderNode {
  FolderNode(SharedText text, std::string path, const FolderNode* up)
      : folderText(std::move(text)), listPath(std::move(path)), parent(up) {}

  SharedText folderText;     // shared by the records of all files listed here
  std::string listPath;      // where to open the folder; emptied once it is listed
  const FolderNode* parent;  // the folder that listed this one; nullptr at the first level
  FileId id;                 // set when opened, before any subfolder of it is handed out
  std::vector<Item> items;   // in listing order
  std::string names;         // the names of the files among items, one after the other
  std::vector<std::unique_ptr<FolderNode>> subfolders;
};

// A worker's buffers for the folder it lists; the node then gets copies of exactly the size
// needed, so that no node keeps the spare capacity of a growing vector.
struct Scratch {
  std::vector<Item> items;
  std::string names;
  std::vector<std::unique_ptr<FolderNode>> subfolders;
};

// What every worker of one walk shares.
struct Walk {
  Walk(std::string_view patternText, ScanProgress& watcher)
      : pattern(patternText), patternText(patternText), progress(watcher) {}
  NamePattern pattern;
  std::string_view patternText;
  ScanProgress& progress;
  std::atomic<std::size_t> files{0};
};

std::string ChildPath(const std::string& listPath, const char* name) {
  std::string path = listPath;
  if (path.empty() || path.back() != '/') {
    path.push_back('/');
  }
  path.append(name);
  return path;
}

// Lists node into its items and adds the subfolders it found to found. Returns 0 or the errno
// of opening the folder.
int ListFolder(FolderNode& node, Walk& walk, Scratch& scratch, std::vector<FolderNode*>& found) {
  std::string path;
  path.swap(node.listPath);  // not needed once listed
  if (walk.progress.ShouldStop()) {
    return Cancelled;
  }
  walk.progress.SetCurrentFolder(path);
  FolderListing listing(path);
  if (listing.error() != 0) {
    return listing.error();
  }
  node.id = listing.id();
  for (const FolderNode* up = node.parent; up != nullptr; up = up->parent) {
    if (up->id == node.id) {
      // A link back to a folder on the way down: entering it would only repeat that folder's
      // tree until the search text limit, once per link on every level.
      return 0;
    }
  }
  scratch.items.clear();
  scratch.names.clear();
  scratch.subfolders.clear();
  FolderListing::Entry entry;
  while (listing.Next(entry)) {
    if (!walk.pattern.Matches(entry.name)) {
      continue;
    }
    struct stat status {};
    int statError = 0;
    bool isFolder = entry.hint == FolderListing::Hint::kFolder;
    if (!isFolder) {
      statError = listing.StatEntry(entry.name, status);
      isFolder = statError == 0 && S_ISDIR(status.st_mode);
    }
    Item item;
    if (isFolder) {
      std::string text = SubfolderText(node.folderText.view(), entry.name);
      if (SearchTextLength(text, walk.patternText) > SearchTextLimit) {
        continue;
      }
      item.at = static_cast<std::uint32_t>(scratch.subfolders.size());
      scratch.subfolders.push_back(std::make_unique<FolderNode>(
          SharedText(std::move(text)), ChildPath(path, entry.name), &node));
      found.push_back(scratch.subfolders.back().get());
    } else {
      const std::string_view name = entry.name;
      item.at = static_cast<std::uint32_t>(scratch.names.size());
      item.length = static_cast<std::uint32_t>(name.size());
      scratch.names.append(name);
      if (statError == 0) {
        item.size = static_cast<std::int64_t>(status.st_size);
        item.id = IdOf(status);
      }  // a dangling link or an entry gone meanwhile: size 0, id unknown
    }
    scratch.items.push_back(item);
  }
  node.items.assign(scratch.items.begin(), scratch.items.end());
  node.names.assign(scratch.names);
  node.subfolders.reserve(scratch.subfolders.size());
  std::move(scratch.subfolders.begin(), scratch.subfolders.end(),
            std::back_inserter(node.subfolders));
  const std::size_t files = node.items.size() - node.subfolders.size();
  walk.files.fetch_add(files, std::memory_order_relaxed);
  walk.progress.filesFound.fetch_add(static_cast<std::int64_t>(files), std::memory_order_relaxed);
  walk.progress.foldersFound.fetch_add(1, std::memory_order_relaxed);
  return 0;
}

// Folders waiting to be listed, taken last in first out so that the waiting set stays small.
class WorkStack {
 public:
  explicit WorkStack(std::vector<FolderNode*> first)
      : waiting_(std::move(first)), unfinished_(waiting_.size()) {}

  // The next folder to list, or nullptr once every folder has been listed.
  FolderNode* Take() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return !waiting_.empty() || unfinished_ == 0; });
    if (waiting_.empty()) {
      return nullptr;
    }
    FolderNode* node = waiting_.back();
    waiting_.pop_back();
    return node;
  }

  // One taken folder is listed; found are its subfolders.
  void Finish(const std::vector<FolderNode*>& found) {
    std::lock_guard lock(mutex_);
    waiting_.insert(waiting_.end(), found.begin(), found.end());
    unfinished_ += found.size();
    --unfinished_;
    if (unfinished_ == 0 || found.size() > 1) {
      ready_.notify_all();
    } else if (!found.empty()) {
      ready_.notify_one();
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<FolderNode*> waiting_;
  std::size_t unfinished_;  // folders handed in and not yet listed
};

void Work(WorkStack& stack, Walk& walk) {
  Scratch scratch;
  std::vector<FolderNode*> found;
  while (FolderNode* node = stack.Take()) {
    found.clear();
    ListFolder(*node, walk, scratch, found);
    stack.Finish(found);
  }
}

// Appends the records of node's tree in walk order, freeing the nodes behind it.
void Append(FolderNode& node, FileCatalogue& catalogue) {
  for (const Item& item : node.items) {
    if (item.length == Item::kSubfolder) {
      auto& subfolder = node.subfolders[item.at];
      Append(*subfolder, catalogue);
      subfolder.reset();
      continue;
    }
    FileRecord& record = catalogue.InsertAfterCurrent();
    record.size = item.size;
    record.folder = node.folderText;
    record.name.assign(node.names, item.at, item.length);
    record.id = item.id;
  }
  std::vector<Item>().swap(node.items);
  std::string().swap(node.names);
}

// Listing is mostly waiting for the kernel and the disk, so a few threads pay off even on a
// small machine; past 16 the file system's own locks eat the gain (measured on 200,000 files).
int DefaultThreads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(cores, 4u, 16u));
}

}  // namespace

int ScanFolderWithThreads(FileCatalogue& catalogue, std::string_view folder,
                          std::string_view pattern, int depth, int threads,
                          ScanProgress* progress) {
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
  Walk walk(pattern, *progress);
  FolderNode root(SharedText(std::move(start->folderText)), std::move(start->listPath), nullptr);
  Scratch scratch;
  std::vector<FolderNode*> found;
  if (const int error = ListFolder(root, walk, scratch, found); error != 0) {
    return fail(error);
  }
  bool helped = false;
  if (!found.empty()) {
    WorkStack stack(std::move(found));
    std::vector<std::thread> helpers;
    for (int i = 1; i < threads; ++i) {
      try {
        helpers.emplace_back(Work, std::ref(stack), std::ref(walk));
      } catch (const std::system_error&) {
        break;  // fewer threads only make the walk slower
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
  if (depth == 0) {
    catalogue.Clear();
  }
  catalogue.reserve(static_cast<std::size_t>(catalogue.size()) + walk.files.load());
  Append(root, catalogue);
#ifdef __GLIBC__
  if (helped) {
    // The nodes were allocated by the helper threads, in their own malloc arenas, which the
    // catalogue on this thread could not reuse; give those pages back before the next stage.
    ::malloc_trim(0);
  }
#endif
  return 0;
}

int ScanFolder(FileCatalogue& catalogue, std::string_view folder, std::string_view pattern,
               int depth, ScanProgress* progress) {
  return ScanFolderWithThreads(catalogue, folder, pattern, depth, DefaultThreads(), progress);
}

}  // namespace quorvane
