// SPDX-License-Identifier: GPL-3.0-or-later
// ContentMemory: what a search learnt of the files it compared, so that a rescan of the same
// folders reads only what changed since. A file is remembered by its device and inode with its
// size, modification and change time (to the nanosecond) as they were before its bytes were
// read, and the class it ended in. No system call sets a change time, so a file found with all
// of them unchanged still holds the bytes that were read; it keeps its class unread. Nothing is
// written to any file for this: the memory lives in the process.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "file_catalogue.h"

namespace quorvane {

// 40 bytes: the device, a kernel's dev_t, takes 32 bits (a file on a device that does not fit is
// not remembered), so that the memory of a million files takes 40 MB.
struct RememberedFile {
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modified = 0;  // st_mtim, in ns
  std::int64_t changed = 0;   // st_ctim, in ns
  std::uint32_t device = 0;
  // The class: files of one size and label held the same bytes, files of one size and other
  // labels (or kAlone) different ones.
  std::uint32_t label = 0;

  FileId id() const { return FileId{device, inode}; }
  // Whether the file of id can be remembered.
  static bool Holds(const FileId& id) { return id.device <= UINT32_MAX; }
};
static_assert(sizeof(RememberedFile) == 40);

class ContentMemory {
 public:
  // A file that differed from every other file of its size.
  static constexpr std::uint32_t kAlone = UINT32_MAX;
  // For Assign: a file not kept.
  static constexpr std::uint32_t kDropped = UINT32_MAX - 1;

  bool empty() const { return files_.empty(); }
  std::size_t size() const { return files_.size(); }
  void Clear() { files_.clear(); }
  // The file of id as remembered; nullptr when it is not.
  const RememberedFile* Find(const FileId& id) const;
  // Replaces what is remembered with files (in any order, each id once).
  void Assign(std::vector<RememberedFile> files);
  // Replaces what is remembered with the files of kept whose entry in labels (one per file of
  // kept, in its order: IndexOf) is not kDropped, each with that label, and the files of added
  // (in any order, no id twice nor among those kept). kept must be another memory.
  void Assign(const ContentMemory& kept, const std::vector<std::uint32_t>& labels,
              std::vector<RememberedFile> added);
  // Where file, one of this memory's (Find), stands in its order.
  std::size_t IndexOf(const RememberedFile& file) const {
    return static_cast<std::size_t>(&file - files_.data());
  }

 private:
  std::vector<RememberedFile> files_;  // by device, then inode
};

}  // namespace quorvane
