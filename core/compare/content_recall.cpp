// SPDX-License-Identifier: GPL-3.0-or-later
// A rescan's search has the times its walk saw, and a remembered file is told unchanged by them.
// Without them, each is looked at in catalogue order, so that the files of one folder come one
// after another: each is asked by its name in the folder (fstatat), the folder opened once for
// them, rather than by its whole path, whose every part the kernel would look up again.
#include "content_recall.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>

#include "posix_file.h"
#include "program_paths.h"

namespace quorvane {
namespace {

// Files looked at per job of the pool.
constexpr std::size_t kLookedAtPerJob = 512;

std::int64_t Nanoseconds(const struct timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

bool Unchanged(const struct stat& status, const FileId& id, std::int64_t size,
               const FileTimes& times) {
  return IdOf(status) == id && S_ISREG(status.st_mode) && status.st_size == size &&
         Nanoseconds(status.st_mtim) == times.modified &&
         Nanoseconds(status.st_ctim) == times.changed;
}

}  // namespace

Recall::Recall(const FileCatalogue& catalogue, const CandidateSets& candidates,
               const ContentMemory& memory, const std::vector<FileTimes>* walkTimes,
               WorkerPool& pool)
    : memory_(memory),
      labels_(candidates.fileCount(), kUnknown),
      remembered_(candidates.fileCount(), ContentMemory::kNone) {
  // Every candidate file; each job finds its files in the memory, which holds them in the order
  // of the candidate files (by size, device and inode), by a merge from where its first file is,
  // and looks at those it holds with their present size: by the walk's times, in file order, or
  // by a stat() each, in the order of the records that are read (folder by folder).
  const bool walked =
      walkTimes != nullptr && walkTimes->size() == static_cast<std::size_t>(catalogue.size());
  std::vector<std::uint32_t> asked;  // file numbers, in the order of their first records
  if (!walked) {
    constexpr std::uint32_t kNone = ~std::uint32_t{0};
    std::vector<std::uint32_t> fileAt(static_cast<std::size_t>(catalogue.size()), kNone);
    for (std::uint32_t f = 0; f < candidates.fileCount(); ++f) {
      fileAt[static_cast<std::size_t>(candidates.firstRecord(f))] = f;
    }
    asked.reserve(candidates.fileCount());
    for (const std::uint32_t f : fileAt) {
      if (f != kNone) {
        asked.push_back(f);
      }
    }
  }
  const std::size_t files = candidates.fileCount();
  const std::size_t jobs = (files + kLookedAtPerJob - 1) / kLookedAtPerJob;
  // Each job's files in the memory, all found first, in file order: the merge.
  pool.Run(jobs, [&](std::size_t job, unsigned) {
    ContentMemory::Cursor cursor(memory);
    const std::size_t end = std::min(files, (job + 1) * kLookedAtPerJob);
    auto set = std::upper_bound(
                   candidates.sets.begin(), candidates.sets.end(), job * kLookedAtPerJob,
                   [](std::size_t f, const CandidateSet& one) { return f < one.filesBegin; }) -
               1;
    for (std::size_t f = job * kLookedAtPerJob; f < end; ++f) {
      while (f >= set->filesEnd) {
        ++set;
      }
      const auto file = static_cast<std::uint32_t>(f);
      remembered_[f] = cursor.Find(set->size, candidates.id(catalogue, file));
      if (walked && remembered_[f] != ContentMemory::kNone &&
          (*walkTimes)[static_cast<std::size_t>(candidates.firstRecord(file))] ==
              memory.TimesAt(remembered_[f])) {
        // The walk's stat() of its path saw this id and size: the times decide.
        labels_[f] = memory.LabelAt(remembered_[f]);
      }
    }
  });
  if (walked) {
    return;
  }
  std::vector<std::int64_t> sizes(candidates.fileCount());
  for (const CandidateSet& set : candidates.sets) {
    std::fill(sizes.begin() + set.filesBegin, sizes.begin() + set.filesEnd, set.size);
  }
  pool.Run(jobs, [&](std::size_t job, unsigned) {
    FileHandle folder;
    std::uint32_t folderEntry = FolderText::kNoEntry;
    const std::size_t end = std::min(files, (job + 1) * kLookedAtPerJob);
    for (std::size_t i = job * kLookedAtPerJob; i < end; ++i) {
      const std::uint32_t f = asked[i];
      if (remembered_[f] == ContentMemory::kNone) {
        continue;
      }
      const FileId id = candidates.id(catalogue, f);
      const FileRecord record = catalogue[candidates.firstRecord(f)];
      if (record.folder.entry() != folderEntry || !folder.valid()) {
        folderEntry = record.folder.entry();
        // The folder text with its "/": "/" itself for the empty text.
        std::string text;
        AppendFolderPart(record.folder.view(), [&](std::string_view piece) { text.append(piece); });
        folder = FileHandle(::open(ResolvePath(text).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
      }
      struct stat status {};
      const std::string name(record.name);
      const int error = folder.valid() ? ::fstatat(folder.get(), name.c_str(), &status, 0)
                                       : ::stat(ResolvePath(FullPath(record)).c_str(), &status);
      if (error == 0 && Unchanged(status, id, sizes[f], memory.TimesAt(remembered_[f]))) {
        labels_[f] = memory.LabelAt(remembered_[f]);
      }
    }
  });
}

bool Recall::NeedsReading(const CandidateSet& set) const {
  return std::any_of(labels_.begin() + set.filesBegin, labels_.begin() + set.filesEnd,
                     [](std::uint32_t label) { return label == kUnknown; });
}

Groups Recall::StartOf(const CandidateSet& set) const {
  Group start;
  std::vector<std::uint32_t> classes;  // the remembered classes with a file read
  for (std::uint32_t f = set.filesBegin; f < set.filesEnd; ++f) {
    const std::uint32_t label = labels_[f];
    if (label != kUnknown && label != ContentMemory::kAlone) {
      if (std::find(classes.begin(), classes.end(), label) != classes.end()) {
        continue;
      }
      classes.push_back(label);
    }
    StageFile file;
    file.file = f;
    start.push_back(std::move(file));
  }
  Groups groups;
  groups.push_back(std::move(start));
  return groups;
}

void Recall::Complete(const CandidateSets& candidates, FileNotes& notes,
                      std::vector<std::int32_t>& classOf, WorkerPool& pool) const {
  // Each set's files are its own, so the sets go side by side, in jobs of a few hundred. First
  // the reads' placements, which look at the times the reads saw; then the times of the files
  // not read, over those.
  const std::size_t sets = candidates.sets.size();
  const std::size_t jobs = (sets + kLookedAtPerJob - 1) / kLookedAtPerJob;
  pool.Run(jobs, [&](std::size_t job, unsigned) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> members;  // (label, file)
    for (std::size_t i = job * kLookedAtPerJob; i < std::min(sets, (job + 1) * kLookedAtPerJob);
         ++i) {
      CompleteSet(candidates.sets[i], notes, classOf, members);
    }
  });
  const std::size_t files = labels_.size();
  pool.Run((files + kLookedAtPerJob - 1) / kLookedAtPerJob, [&](std::size_t job, unsigned) {
    for (std::size_t f = job * kLookedAtPerJob; f < std::min(files, (job + 1) * kLookedAtPerJob);
         ++f) {
      if (labels_[f] != kUnknown && (notes.flags[f] & FileNotes::kTimed) == 0) {
        // Not read: its times are the remembered ones, which it still had when looked at.
        notes.files[f].Note(memory_.TimesAt(remembered_[f]));
        notes.flags[f] |= FileNotes::kTimed;
      }
    }
  });
}

void Recall::CompleteSet(const CandidateSet& set, FileNotes& notes,
                         std::vector<std::int32_t>& classOf,
                         std::vector<std::pair<std::uint32_t, std::uint32_t>>& members) const {
  members.clear();
  for (std::uint32_t f = set.filesBegin; f < set.filesEnd; ++f) {
    if (labels_[f] != kUnknown && labels_[f] != ContentMemory::kAlone) {
      members.emplace_back(labels_[f], f);
    }
  }
  std::sort(members.begin(), members.end());
  const bool read = NeedsReading(set);
  for (std::size_t begin = 0; begin < members.size();) {
    std::size_t end = begin + 1;
    while (end < members.size() && members[end].first == members[begin].first) {
      ++end;
    }
    const std::uint32_t first = members[begin].second;
    // Read files note the times their first open saw; those must be the ones looked at.
    const bool placed =
        !read || ((notes.flags[first] & (FileNotes::kFailed | FileNotes::kUnsteady)) == 0 &&
                  (notes.flags[first] & FileNotes::kTimed) != 0 &&
                  notes.files[first].Noted() == memory_.TimesAt(remembered_[first]));
    std::int32_t label = -1;
    std::size_t from = begin;
    if (placed) {
      label = read && classOf[first] >= 0 ? classOf[first] : static_cast<std::int32_t>(first);
      if (end - begin < 2 && classOf[first] < 0) {
        label = -1;  // alone in its class now, and read alone
      }
    } else {
      from = begin + 1;  // the others, still one class among themselves
      for (std::size_t m = from; m < end; ++m) {
        notes.flags[members[m].second] |= FileNotes::kUnsteady;
      }
      if (end - from >= 2) {
        label = static_cast<std::int32_t>(members[from].second);
      }
    }
    for (std::size_t m = from; m < end; ++m) {
      if (label >= 0) {
        classOf[members[m].second] = label;
      }
    }
    begin = end;
  }
}

}  // namespace quorvane
