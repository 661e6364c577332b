// One open folder listing on POSIX: the folder's own device and inode, its entries in the order
// the kernel delivers them, and what an entry leads to, looked up relative to the open folder so
// that no full path is resolved per entry.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <cstddef>
#include <string>

#include "file_catalogue.h"

namespace quorvane {

class FolderListing {
 public:
  // What the listing itself says an entry is. Links and file systems that leave the type open
  // give Unknown: only a stat tells whether such an entry leads to a folder.
  enum class Hint { kFolder, kFile, kUnknown };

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

  // 0, or the errno of opening the folder.
  int error() const { return error_; }
  // The folder's device and inode as opened (links followed).
  FileId id() const { return id_; }

  // The next entry other than "." and ".."; false when none remain. A read error ends the
  // listing as if none remained.
  bool Next(Entry& entry);

  // stat() of the entry name of this folder, links followed. Returns 0 or the errno.
  int StatEntry(const char* name, struct stat& status) const;

 private:
  DIR* dir_ = nullptr;
  int fd_ = -1;
  int error_ = 0;
  FileId id_;
};

}  // namespace quorvane
