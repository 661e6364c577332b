// SPDX-License-Identifier: GPL-3.0-or-later
// The folder listing on opendir/readdir and fstatat.
#include "folder_listing.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "posix_file.h"

namespace quorvane {

FolderListing::FolderListing(const std::string& path) {
  // O_DIRECTORY refuses anything but a folder before it could be opened, so a FIFO or a device
  // at path is never opened at all; O_NONBLOCK covers the moment between check and open.
  // The descriptor is owned by the handle until the folder stream takes it over.
  FileHandle folder(
      ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!folder.valid()) {
    error_ = errno;
    return;
  }
  struct stat status {};
  if (::fstat(folder.get(), &status) != 0) {
    error_ = errno;
    return;
  }
  id_ = IdOf(status);
  device_ = status.st_dev;
  // Looking up "." in the folder needs the search right, exactly as every entry's stat does.
  if (::faccessat(folder.get(), ".", X_OK, AT_EACCESS) != 0) {
    error_ = errno;
    return;
  }
  dir_ = ::fdopendir(folder.get());
  if (dir_ == nullptr) {
    error_ = errno;
    return;
  }
  fd_ = folder.release();  // closed with dir_
}

FolderListing::~FolderListing() {
  if (dir_ != nullptr) {
    ::closedir(dir_);  // closes fd_ too
  }
}

bool FolderListing::Next(Entry& entry) {
  if (dir_ == nullptr) {
    return false;
  }
  while (const dirent* d = ::readdir(dir_)) {
    const char* name = d->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
      continue;
    }
    entry.name = name;
    switch (d->d_type) {
      case DT_DIR:
        entry.hint = Hint::kFolder;
        break;
      case DT_LNK:
        entry.hint = Hint::kLink;
        break;
      case DT_UNKNOWN:
        entry.hint = Hint::kUnknown;
        break;
      default:
        entry.hint = Hint::kFile;
        break;
    }
    return true;
  }
  return false;
}

int FolderListing::StatEntry(const char* name, struct stat& status) const {
  return ::fstatat(fd_, name, &status, 0) == 0 ? 0 : errno;
}

int FolderListing::StatEntryItself(const char* name, struct stat& status) const {
  return ::fstatat(fd_, name, &status, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

}  // namespace quorvane
