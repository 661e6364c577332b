// SPDX-License-Identifier: GPL-3.0-or-later
// The folder walk.
//
// The walk runs in two passes. The listing pass (walk_listing.cpp) lists folders in parallel:
// worker threads take folders from a shared stack, list each one and stat its entries relative
// to the open folder. Each folder (device and inode) is listed once per walk, however many paths
// lead to it; a later path to a folder already opened points at the same listing. The
// assembling pass then goes depth first, on one thread, over the listings from the walk's first
// folder and appends the records in walk order, deciding there, in that order, which paths are
// walked: so the catalogue is exactly that of a sequential walk whatever the threads did, and
// the same on every run.
//
// Which paths are walked. A folder reached without links is walked in its place. A folder
// reached through a link (anywhere on its path) is walked there only if no earlier path in
// walk order reached it through a link, so link webs that reach one folder many times cost
// one walk of it; a folder already on the way down is never entered again. Both keep the
// walk linear in the real tree. One exception: when the length limit left folders out of the
// earlier walk and this path is shorter, the folder is walked again here, since its folders
// that did not fit may fit now; each such walk is shorter than the one before, so they stay
// few. Folders on the kernel's own file systems are not entered.
//
// Descriptors. Each worker holds one open folder at a time; the number of workers is kept within
// the open-file limit, which is raised first, and a worker that still finds no descriptor free
// waits for another listing to close and tries again, so that a shortage never leaves a folder
// out.
#include "folder_walk.h"

#include <malloc.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "posix_file.h"
#include "walk_listing.h"
#include "walk_paths.h"

namespace quorvane {
namespace {

using namespace walk_listing;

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
  // Per folder walked through a link: the length of the folder text it was last walked with, and
  // whether the length limit left anything below it out then.
  struct LinkWalk {
    std::size_t textLength = 0;
    bool cut = false;
  };
  std::unordered_map<FileId, LinkWalk, FileIdHash> walkedThroughLink;
  std::int64_t folders = 0;
  bool full = false;                        // the catalogue could take no more records
  std::vector<FileTimes>* times = nullptr;  // or nullptr: per record, what the walk saw
};

// Counts the folder at path as left out for cause, and keeps its path for the user.
void CountLeftOut(ScanProgress& progress, LeftOutCause cause, std::string_view path) {
  progress.CounterOf(cause).fetch_add(1, std::memory_order_relaxed);
  progress.KeepLeftOutPath(cause, path);
}

// The same for a folder that could not be listed or entered with error.
void CountLeftOut(ScanProgress& progress, int error, std::string_view path) {
  LeftOutCause cause = LeftOutCause::kFolderOtherError;
  switch (error) {
    case Cancelled:
      return;
    case EACCES:
    case EPERM:
      cause = LeftOutCause::kFolderNoPermission;
      break;
    case ENOENT:
    case ENOTDIR:
      cause = LeftOutCause::kFolderVanished;
      break;
    case ENAMETOOLONG:
      cause = LeftOutCause::kFolderPathTooLong;
      break;
    case KernelFileSystemFolder:
      cause = LeftOutCause::kFolderKernelFileSystem;
      break;
    default:
      break;
  }
  CountLeftOut(progress, cause, path);
}

// Appends the records of listing's tree, reached with the folder text text, in walk order.
// throughLink: a link lies on the way here. alone: this is the only path to the listing and to
// every folder above it, so its entries are never needed again and are freed behind. True when
// the length limit left a folder of the tree out, or a folder below that an earlier walk left so.
bool Append(Assembly& a, Listing& listing, std::string_view text, bool throughLink, bool alone) {
  bool cut = false;
  a.way.push_back(listing.id);
  ++a.folders;
  // The catalogue's own entry for the folder once its first record is in, so that the text is
  // stored once however often the folder's records are interrupted by a subfolder's.
  FolderText folder(text);
  // The entries' paths for the path patterns, built in one buffer: the folder's part once, each
  // name in turn behind it.
  std::string path;
  if (a.filter != nullptr) {
    path = SubfolderText(text, "");
  }
  const std::size_t folderPart = path.size();
  for (const Item& item : std::span(listing.items, listing.itemCount)) {
    if (a.full) {
      break;
    }
    const std::string_view name(listing.names + item.at, item.length);
    if (a.filter != nullptr) {
      path.resize(folderPart);
      path.append(name);
      if (LeavesOutPath(*a.filter, std::string_view(path).substr(a.startText + 1))) {
        continue;
      }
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
      if (a.times != nullptr) {
        const auto pos = static_cast<std::size_t>(a.catalogue.CurrentPos());
        a.times->resize(std::max(a.times->size(), pos + 1));
        (*a.times)[pos] = TimesOf(item, listing);
      }
      if (folder.entry() == FolderText::kNoEntry) {
        folder = a.catalogue.Current().folder;
      }
      continue;
    }
    const std::string subText = SubfolderText(text, name);
    if (SearchTextLength(subText, a.pattern) > SearchTextLimit) {
      CountLeftOut(a.progress, LeftOutCause::kFolderPathTooLong, subText);
      cut = true;
      continue;
    }
    const Child& child = listing.children[static_cast<std::size_t>(item.size)];
    if (child.listing == nullptr) {
      CountLeftOut(a.progress, child.error, subText);
      continue;
    }
    Listing& next = *child.listing;
    if (std::find(a.way.begin(), a.way.end(), next.id) != a.way.end()) {
      // Back into its own way down: entering it would repeat that tree until the length limit.
      CountLeftOut(a.progress, LeftOutCause::kFolderLinkLoop, subText);
      continue;
    }
    const bool viaLink = throughLink || item.kind == Item::kFolderLink;
    if (!viaLink) {
      cut = Append(a, next, subText, false, alone && next.paths == 1) || cut;
      continue;
    }
    const auto [walked, first] =
        a.walkedThroughLink.try_emplace(next.id, Assembly::LinkWalk{subText.size(), false});
    if (!first && !(walked->second.cut && subText.size() < walked->second.textLength)) {
      CountLeftOut(a.progress, LeftOutCause::kFolderLinkAlreadyWalked, subText);
      // What the earlier walk could not reach may be reached through a shorter path to here.
      cut = cut || walked->second.cut;
      continue;
    }
    // A reference, unlike an iterator, stays valid while the walk below adds entries.
    Assembly::LinkWalk& entry = walked->second;
    entry.textLength = subText.size();
    entry.cut = Append(a, next, subText, true, alone && next.paths == 1);
    cut = entry.cut || cut;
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
  return cut;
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
                          std::string_view pattern, bool append, int threads,
                          ScanProgress* progress, const WalkFilter* filter,
                          std::vector<FileTimes>* times, FreedMemory freed) {
  ScanProgress unwatched;
  if (progress == nullptr) {
    progress = &unwatched;
  }
  // A walk that fails to start clears the catalogue like one that finds nothing; only a stopped
  // walk leaves it as it was.
  const auto fail = [&](int error) {
    if (!append && error != Cancelled) {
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
  walk.keepTimes = times != nullptr;
  if (filter != nullptr) {
    if (char* real = ::realpath(start->listPath.c_str(), nullptr); real != nullptr) {
      walk.startReal = real;
      std::free(real);
    }  // unresolved, every link counts as leading inside, and is left out
  }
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
  const bool helped = !found.empty() && ListAll(std::move(found), walk, threads);
  if (progress->ShouldStop()) {
    return Cancelled;  // the catalogue is left as it was
  }
  if (walk.outOfMemory.load(std::memory_order_relaxed)) {
    return fail(ENOMEM);
  }
  if (!append) {
    catalogue.Clear();
  }
  const std::int32_t before = catalogue.size();
  const std::size_t startText = start->folderText.size();
  Assembly assembly(catalogue, pattern, *progress, filter, startText);
  assembly.times = times;
  try {
    catalogue.reserve(std::min<std::size_t>(static_cast<std::size_t>(before) + walk.files.load(),
                                            FileCatalogue::kMostRecords));
    if (times != nullptr) {
      times->resize(static_cast<std::size_t>(before));
      times->reserve(static_cast<std::size_t>(before) + walk.files.load());
    }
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
  if (helped && freed == FreedMemory::kGiveBack) {
    // The listings were allocated by the helper threads, in their own malloc arenas, which the
    // catalogue on this thread could not reuse; give those pages back before the next stage.
    ::malloc_trim(0);
  }
#endif
  return assembly.full ? CatalogueFull : 0;
}

int ScanFolder(FileCatalogue& catalogue, std::string_view folder, ScanProgress* progress,
               const WalkFilter* filter) {
  return ScanFolderWithThreads(catalogue, folder, "*.*", false, 0, progress, filter);
}

}  // namespace quorvane
