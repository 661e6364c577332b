// SPDX-License-Identifier: GPL-3.0-or-later
// Same-inode files of a class looked at through the file system, and joined where they are views
// of one file.
#include "file_views.h"

#include <sys/stat.h>
#include <sys/vfs.h>

#include <algorithm>
#include <numeric>
#include <optional>

#include "posix_file.h"
#include "program_paths.h"

namespace quorvane {
namespace {

// statfs() types of the file systems that show other file systems' files as their own.
constexpr long kOverlayType = 0x794c7630;
constexpr long kFuseType = 0x65735546;

// What a view must agree in; nullopt when the file cannot be looked at.
struct Look {
  std::int64_t size = 0;
  struct timespec modified {};
  struct timespec changed {};
  bool showsOtherFiles = false;  // on an overlay or FUSE file system
};

std::optional<Look> LookAt(const FileRecord& record) {
  const std::string path = ResolvePath(FullPath(record));
  struct stat status {};
  struct statfs system {};
  if (::stat(path.c_str(), &status) != 0 || ::statfs(path.c_str(), &system) != 0) {
    return std::nullopt;
  }
  const auto type = static_cast<long>(system.f_type);
  return Look{status.st_size, status.st_mtim, status.st_ctim,
              type == kOverlayType || type == kFuseType};
}

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool OneFile(const std::optional<Look>& a, const std::optional<Look>& b) {
  if (!a || !b) {
    return true;  // cannot tell: not listed, rather than listed wrongly
  }
  return (a->showsOtherFiles || b->showsOtherFiles) && a->size == b->size &&
         SameTime(a->modified, b->modified) && SameTime(a->changed, b->changed);
}

// The id a record's file has: the walk's, or stat()'s now when the walk could not tell.
FileId IdOfRecord(const FileCatalogue& catalogue, std::int32_t pos) {
  if (const FileId known = catalogue.IdAt(pos); known != FileId{}) {
    return known;
  }
  struct stat status {};
  return ::stat(ResolvePath(FullPath(catalogue[pos])).c_str(), &status) == 0 ? IdOf(status)
                                                                             : FileId{};
}

struct ClassFile {
  std::uint32_t file = 0;
  std::int32_t pos = 0;  // its first record in the class
  std::uint64_t inode = 0;
};

std::uint32_t Root(std::vector<std::uint32_t>& parent, std::uint32_t i) {
  while (parent[i] != i) {
    parent[i] = parent[parent[i]];
    i = parent[i];
  }
  return i;
}

// What folding a class needs besides the class, kept from one class to the next, since most
// classes are small and need nothing else.
struct FoldScratch {
  std::vector<ClassFile> files;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> renamed;
  std::vector<std::optional<Look>> looks;
  std::vector<std::uint32_t> parent;
};

// One class, records [begin, end): the file numbers of views of one file joined.
void FoldClass(const FileCatalogue& catalogue, ClassedRecord* begin, ClassedRecord* end,
               FoldScratch& scratch) {
  std::vector<ClassFile>& files = scratch.files;
  files.clear();
  for (ClassedRecord* r = begin; r != end; ++r) {
    files.push_back(ClassFile{r->file, r->pos, 0});
  }
  // Records are in position order, so the first of each file after a stable sort is its first.
  std::stable_sort(files.begin(), files.end(),
                   [](const ClassFile& a, const ClassFile& b) { return a.file < b.file; });
  files.erase(std::unique(files.begin(), files.end(),
                          [](const ClassFile& a, const ClassFile& b) { return a.file == b.file; }),
              files.end());
  if (files.size() < 2) {
    return;
  }
  for (ClassFile& f : files) {
    f.inode = IdOfRecord(catalogue, f.pos).inode;
  }
  std::sort(files.begin(), files.end(), [](const ClassFile& a, const ClassFile& b) {
    return a.inode != b.inode ? a.inode < b.inode : a.file < b.file;
  });
  // The file number each file takes: the smallest of its views.
  std::vector<std::pair<std::uint32_t, std::uint32_t>>& renamed = scratch.renamed;
  std::vector<std::optional<Look>>& looks = scratch.looks;
  std::vector<std::uint32_t>& parent = scratch.parent;
  renamed.clear();
  for (std::size_t from = 0; from < files.size();) {
    std::size_t to = from + 1;
    while (to < files.size() && files[to].inode == files[from].inode) {
      ++to;
    }
    if (to - from >= 2 && files[from].inode != 0) {
      const std::size_t n = to - from;
      looks.clear();
      for (std::size_t i = from; i < to; ++i) {
        looks.push_back(LookAt(catalogue[files[i].pos]));
      }
      parent.resize(n);
      std::iota(parent.begin(), parent.end(), 0U);
      for (std::uint32_t i = 0; i < n; ++i) {
        for (std::uint32_t j = i + 1; j < n; ++j) {
          const std::uint32_t a = Root(parent, i);
          const std::uint32_t b = Root(parent, j);
          if (a != b && OneFile(looks[i], looks[j])) {
            parent[std::max(a, b)] = std::min(a, b);  // a set's root stays its first file
          }
        }
      }
      // Files of one inode are in file order, so each set's root has its smallest file number.
      for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t root = Root(parent, i);
        const std::uint32_t smallest = files[from + root].file;
        if (files[from + i].file != smallest) {
          renamed.emplace_back(files[from + i].file, smallest);
        }
      }
    }
    from = to;
  }
  if (renamed.empty()) {
    return;
  }
  std::sort(renamed.begin(), renamed.end());
  for (ClassedRecord* r = begin; r != end; ++r) {
    const auto it =
        std::lower_bound(renamed.begin(), renamed.end(), std::make_pair(r->file, std::uint32_t{0}));
    if (it != renamed.end() && it->first == r->file) {
      r->file = it->second;
    }
  }
}

}  // namespace

void FoldViewsOfOneFile(const FileCatalogue& catalogue, std::vector<ClassedRecord>& classed,
                        WorkerPool* pool) {
  // Jobs of whole classes, of about this many records each, side by side.
  constexpr std::size_t kRecordsPerJob = 4096;
  const std::vector<std::size_t> bounds =
      JobsOfWholeRuns(classed.size(), kRecordsPerJob,
                      [&](std::size_t i) { return classed[i].label == classed[i - 1].label; });
  RunJobs(pool, bounds.size() - 1, [&](std::size_t job, unsigned) {
    FoldScratch scratch;
    for (std::size_t begin = bounds[job]; begin < bounds[job + 1];) {
      std::size_t end = begin + 1;
      while (end < bounds[job + 1] && classed[end].label == classed[begin].label) {
        ++end;
      }
      if (end - begin >= 2) {
        FoldClass(catalogue, classed.data() + begin, classed.data() + end, scratch);
      }
      begin = end;
    }
  });
}

}  // namespace quorvane
