// SPDX-License-Identifier: GPL-3.0-or-later
// ContentMemory: what a search learnt of the files it compared, so that a rescan of the same
// folders reads only what changed since. A file is remembered by its size, device and inode with
// its modification and change time (to the nanosecond) as they were before its bytes were read,
// and the class it ended in. No system call sets a change time, so a file found with all of them
// unchanged still holds the bytes that were read; it keeps its class unread. Nothing is written
// to any file for this: the memory lives in the process.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "file_catalogue.h"

namespace quorvane {

// The memory holds its files in the order of the pairing pass's candidate files (by size, then
// device, then inode), so that a pass writes it and a rescan finds its files in it by one merge,
// and it stores the size and device once per run of files that share them: 24 bytes per file
// where the modification time lies less than 4 s before the change time (a file written once),
// 36 where it does not (a copy that kept its times), so that the memory of a million files takes
// about 24 MB.
class ContentMemory {
 public:
  // A file that differed from every other file of its size.
  static constexpr std::uint32_t kAlone = UINT32_MAX;
  // For Cursor::Find: a file not remembered.
  static constexpr std::uint32_t kNone = UINT32_MAX;

  // One remembered file (24 bytes). While a pass runs, its notes use the same room for the times
  // a file's first open saw (Noted, Note), so that the memory is made in place of them (BuildIn).
  struct Entry {
    std::uint64_t inode;          // while noted: st_mtim, in ns
    std::int64_t changed;         // st_ctim, in ns
    std::uint32_t modifiedSince;  // changed - st_mtim in ns, or kLate
    std::uint32_t label;

    FileTimes Noted() const { return FileTimes{static_cast<std::int64_t>(inode), changed}; }
    void Note(const FileTimes& times) {
      inode = static_cast<std::uint64_t>(times.modified);
      changed = times.changed;
    }
  };

  bool empty() const { return written_ == 0; }
  std::size_t size() const { return written_; }
  void Clear();
  // Files to be appended, so that the memory takes no more than they need.
  void Reserve(std::size_t files) { entries_.reserve(files); }
  // Begins the memory anew in the room of entries: each Append writes over the next of them, so
  // the caller takes from an entry what it needs before the entry is appended over.
  void BuildIn(std::vector<Entry> entries);
  // Appends a file of size and id after every file appended before, which all come before it by
  // size, device and inode; a file whose device does not fit 32 bits is not remembered. The label:
  // files of one size and label held the same bytes, files of one size and other labels (or
  // kAlone) different ones.
  void Append(std::int64_t size, const FileId& id, const FileTimes& times, std::uint32_t label);
  // Ends a memory begun by BuildIn: the entries not appended over go.
  void EndBuild();
  // While built in: the times noted in the entry at a position not yet appended over.
  FileTimes NotedAt(std::size_t at) const { return entries_[at].Noted(); }

  // The times and the label of the file at a position that Cursor::Find gave.
  FileTimes TimesAt(std::uint32_t at) const;
  std::uint32_t LabelAt(std::uint32_t at) const { return entries_[at].label; }
  // The device and inode of the file at a position; run: where its run is looked for from, and
  // left where it was found, so that positions asked in ascending order pass over the runs once.
  FileId IdAt(std::uint32_t at, std::size_t& run) const {
    while (RunEnd(run) <= at) {
      ++run;
    }
    return FileId{runs_[run].device, entries_[at].inode};
  }

  // Finds files in the memory by a merge: asked for in ascending size, device and inode, it
  // passes over the memory once.
  class Cursor {
   public:
    explicit Cursor(const ContentMemory& memory) : memory_(memory) {}
    // The position of the file of size and id, or kNone when it is not remembered so.
    std::uint32_t Find(std::int64_t size, const FileId& id);

   private:
    const ContentMemory& memory_;
    std::size_t run_ = 0;
    std::size_t entry_ = 0;
  };

 private:
  // The files of one size and device: entries from begin to the next run's begin.
  struct Run {
    std::int64_t size;
    std::uint32_t device;
    std::uint32_t begin;
  };
  // modifiedSince of a file whose modification time is in late_.
  static constexpr std::uint32_t kLate = UINT32_MAX;
  static_assert(sizeof(Entry) == 24);

  std::uint32_t RunEnd(std::size_t run) const {
    return run + 1 < runs_.size() ? runs_[run + 1].begin : static_cast<std::uint32_t>(size());
  }

  std::size_t written_ = 0;                                   // entries appended, from the first
  std::vector<Run> runs_;                                     // by size, then device
  std::vector<Entry> entries_;                                // by run, then inode
  std::vector<std::pair<std::uint32_t, std::int64_t>> late_;  // (position, st_mtim), by position
};

}  // namespace quorvane
