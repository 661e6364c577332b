// SPDX-License-Identifier: GPL-3.0-or-later
// One name in an open folder, and the system calls through which the check before a deletion
// looks at it, reads it, moves it aside, links it and removes it. Every call works relative to
// the folder's descriptor, so a folder renamed or swapped for a link meanwhile changes nothing
// about which entry is meant. Errors come back as errno values; nothing here throws.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "posix_file.h"

namespace quorvane {

// Every name this program gives a file it has moved aside begins so; the rest is a random token,
// "-" and the file's own name, so that a user who finds one left by a crash knows where it came
// from and what it was called.
inline constexpr std::string_view AsideNamePrefix = ".quorvane-";

class FolderEntry {
 public:
  // Opens the folder that holds path (an absolute path whose last part names the entry) for
  // lookups only. error() is 0, an errno of opening the folder, or EISDIR when path names no
  // entry of a folder ("/", a trailing "/", "." or "..").
  explicit FolderEntry(const std::string& path);

  int error() const { return error_; }
  const std::string& name() const { return name_; }

  // What the entry itself is (a link as a link), or what it leads to, following links.
  int StatSelf(std::string_view name, struct stat& status) const;
  int StatTarget(std::string_view name, struct stat& status) const;
  // Opens name for reading, following links, as OpenForReading does.
  OpenedFile OpenForReading() const;

  // Renames name to a new, unused aside name in the same folder, never replacing anything, and
  // returns that name in aside.
  int MoveAside(std::string& aside) const;
  // Renames aside back to name, unless something has taken name meanwhile (EEXIST).
  int PutBack(const std::string& aside) const;
  // Gives the file at from a second, unused aside name (a hard link), returned in link.
  int LinkAside(std::string_view from, std::string& link) const;
  // Gives the file open as fd (a regular file) the entry's own name, as a hard link; EEXIST when
  // something holds the name.
  int LinkOpenFile(int fd) const;
  int Remove(std::string_view name) const;
  // A new, empty regular file in the folder for writing, with mode 0600: without a name
  // (O_TMPFILE, which LinkOpenFile can then name) where the file system can, else (aside not
  // empty) under an unused aside name. 0 or an errno.
  int CreateFile(FileHandle& file, std::string& aside) const;
  int folder() const { return folder_.get(); }

 private:
  FileHandle folder_;
  std::string name_;
  int error_ = 0;
};

// The longest start of name of at most most bytes that cuts no UTF-8 character in two.
std::string_view NameStart(std::string_view name, std::size_t most);

// Renames from in fromFolder to to in toFolder, never replacing anything (EEXIST).
int RenameNoReplace(int fromFolder, const std::string& from, int toFolder, const std::string& to);

// A number that tells the mount of the open file fd apart from every other mount (its mount id,
// or where the kernel has none, its device); 0 when fd cannot be looked at.
std::uint64_t MountOf(int fd);

// stat() of path, following links, asking the file system for fresh attributes rather than
// cached ones (statx with AT_STATX_FORCE_SYNC): network and FUSE file systems otherwise answer
// from a cache that can still show a file that is gone. Only the basic fields are filled in.
int SyncedStat(const std::string& path, struct stat& status);

}  // namespace quorvane
