// SPDX-License-Identifier: GPL-3.0-or-later
// One open folder listing on POSIX: the folder's own device and inode, its entries in the order
// the kernel delivers them, and what an entry leads to, looked up relative to the open folder so
// that no full path is resolved per entry. A folder that may be listed but not entered (read
// right without the search right) counts as one that cannot be opened: its entries could be
// named but never looked at.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <cstddef>
#include <string>

#include "file_catalogue.h"

namespace quorvane {

class FolderListing {
 public:
  // What the listing itself says an entry is. File systems that leave the type open give
  // Unknown; for a Link and an Unknown entry only a stat tells what it leads to.
  enum class Hint { kFolder, kFile, kLink, kUnknown };

  struct Entry {
    const char* name = nullptr;  // valid until the next call of Next
    Hint hint = Hint::kUnknown;
  };

  // Opens the folder at path (an absolute path, or one relative to the working folder) for
  // listing; error() tells whether that worked. Never blocks on a FIFO standing at path.
  explicit FolderListing(const std::string& path);
  ~FolderListing();
  FolderListing(const FolderListing&) = delete;
  FolderListing& operator=(const FolderListing&) = delete;

  // 0, or the errno of opening the folder; EACCES for a folder without the search right.
  int error() const { return error_; }
  // The folder's device and inode as opened (links followed).
  FileId id() const { return id_; }
  dev_t device() const { return device_; }
  // The open folder's descriptor, for questions about its file system.
  int fd() const { return fd_; }

  // The next entry other than "." and ".."; false when none remain. A read error ends the
  // listing as if none remained.
  bool Next(Entry& entry);

  // stat() of the entry name of this folder, links followed. Returns 0 or the errno.
  int StatEntry(const char* name, struct stat& status) const;
  // The same without following a link at name.
  int StatEntryItself(const char* name, struct stat& status) const;

 private:
  DIR* dir_ = nullptr;
  int fd_ = -1;
  int error_ = 0;
  FileId id_;
  dev_t device_ = 0;
};

}  // namespace quorvane
