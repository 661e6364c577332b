// SPDX-License-Identifier: GPL-3.0-or-later
// The folder-relative system calls of the deletion check, on Linux.
#include "folder_entry.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

namespace quorvane {
namespace {

// The longest name most file systems take, in bytes.
constexpr std::size_t kNameMax = 255;
// How many random tokens are tried before an aside name counts as impossible to find.
constexpr int kAsideTries = 16;

// A random token of eight hex digits; different for every call, also across processes.
std::string Token() {
  std::uint32_t value = 0;
  if (::getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value)) {
    static std::uint32_t fallback = static_cast<std::uint32_t>(::getpid()) << 16;
    value = ++fallback;  // the callers retry on a name already taken, so uniqueness is not vital
  }
  char text[9];
  std::snprintf(text, sizeof text, "%08x", value);
  return text;
}

// ".quorvane-TOKEN-" and as much of name as fits.
std::string AsideName(std::string_view name) {
  std::string aside(AsideNamePrefix);
  aside += Token();
  aside += '-';
  aside.append(NameStart(name, kNameMax - aside.size()));
  return aside;
}

int RenameInFolder(int folder, const std::string& from, const std::string& to) {
  return RenameNoReplace(folder, from, folder, to);
}

}  // namespace

std::string_view NameStart(std::string_view name, std::size_t most) {
  std::size_t keep = std::min(name.size(), most);
  while (keep < name.size() && keep > 0 &&
         (static_cast<unsigned char>(name[keep]) & 0xC0U) == 0x80U) {
    --keep;
  }
  return name.substr(0, keep);
}

int RenameNoReplace(int fromFolder, const std::string& from, int toFolder, const std::string& to) {
  if (::renameat2(fromFolder, from.c_str(), toFolder, to.c_str(), RENAME_NOREPLACE) == 0) {
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS) {
    return errno;
  }
  // A file system without the flag (NFS, SMB, many FUSE file systems): a hard link at to, which
  // fails on anything standing there, then the name from goes. A file saved at to meanwhile, as
  // when a moved file gets its name back, is never replaced.
  if (::linkat(fromFolder, from.c_str(), toFolder, to.c_str(), 0) == 0) {
    if (::unlinkat(fromFolder, from.c_str(), 0) == 0) {
      return 0;
    }
    const int error = errno;
    ::unlinkat(toFolder, to.c_str(), 0);
    return error;
  }
  if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS && errno != EMLINK) {
    return errno;
  }
  // Nor hard links (vfat): a plain rename after seeing that nothing stands at to.
  struct stat status {};
  if (::fstatat(toFolder, to.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
    return EEXIST;
  }
  if (errno != ENOENT) {
    return errno;
  }
  return ::renameat(fromFolder, from.c_str(), toFolder, to.c_str()) == 0 ? 0 : errno;
}

std::uint64_t MountOf(int fd) {
  struct statx extended {};
  if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &extended) == 0 &&
      (extended.stx_mask & STATX_MNT_ID) != 0) {
    return extended.stx_mnt_id;
  }
  // No mount ids: the device stands in for the mount, which misses only bind mounts; a rename
  // across them fails with EXDEV, which the callers handle.
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    return 0;
  }
  return (static_cast<std::uint64_t>(status.st_dev) << 1U) | 1U;
}

FolderEntry::FolderEntry(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) {
    error_ = ENOENT;
    return;
  }
  name_ = path.substr(slash + 1);
  if (name_.empty() || name_ == "." || name_ == "..") {
    error_ = EISDIR;
    return;
  }
  const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
  const int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error_ = errno;
    return;
  }
  folder_ = FileHandle(fd);
}

int FolderEntry::StatSelf(std::string_view name, struct stat& status) const {
  const std::string text(name);
  return ::fstatat(folder_.get(), text.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

int FolderEntry::StatTarget(std::string_view name, struct stat& status) const {
  const std::string text(name);
  return ::fstatat(folder_.get(), text.c_str(), &status, 0) == 0 ? 0 : errno;
}

OpenedFile FolderEntry::OpenForReading() const {
  return OpenForReadingAt(folder_.get(), name_.c_str());
}

int FolderEntry::MoveAside(std::string& aside) const {
  int error = EEXIST;
  for (int attempt = 0; attempt < kAsideTries && error == EEXIST; ++attempt) {
    aside = AsideName(name_);
    error = RenameInFolder(folder_.get(), name_, aside);
  }
  return error;
}

int FolderEntry::PutBack(const std::string& aside) const {
  return RenameInFolder(folder_.get(), aside, name_);
}

int FolderEntry::LinkAside(std::string_view from, std::string& link) const {
  const std::string source(from);
  int error = EEXIST;
  for (int attempt = 0; attempt < kAsideTries && error == EEXIST; ++attempt) {
    link = AsideName(name_);
    error =
        ::linkat(folder_.get(), source.c_str(), folder_.get(), link.c_str(), 0) == 0 ? 0 : errno;
  }
  return error;
}

int FolderEntry::LinkOpenFile(int fd) const {
  // Through /proc the very file open as fd is linked, whatever its paths lead to now; a file no
  // folder holds any more cannot get a name again (ENOENT).
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), folder_.get(), name_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
    return 0;
  }
  const int error = errno;
  struct stat status {};
  if (error != ENOENT || ::fstat(fd, &status) != 0 || status.st_nlink == 0) {
    return error;
  }
  // The file still has a name, so /proc is not there (a container, a chroot). The kernel links
  // an open file directly for a caller that may look up any path (CAP_DAC_READ_SEARCH); for
  // anyone else the system does not allow this link, which is no reason to call the kept file
  // gone.
  if (::linkat(fd, "", folder_.get(), name_.c_str(), AT_EMPTY_PATH) == 0) {
    return 0;
  }
  return errno == ENOENT ? EPERM : errno;
}

int FolderEntry::CreateFile(FileHandle& file, std::string& aside) const {
  aside.clear();
  file = FileHandle(::openat(folder_.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  if (file.valid()) {
    return 0;
  }
  // File systems without unnamed files answer one of these; anything else is a real refusal.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT &&
      errno != ENOSYS) {
    return errno;
  }
  int error = EEXIST;
  for (int attempt = 0; attempt < kAsideTries && error == EEXIST; ++attempt) {
    aside = AsideName(name_);
    file = FileHandle(::openat(folder_.get(), aside.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    error = file.valid() ? 0 : errno;
  }
  if (error != 0) {
    aside.clear();
  }
  return error;
}

int FolderEntry::Remove(std::string_view name) const {
  const std::string text(name);
  return ::unlinkat(folder_.get(), text.c_str(), 0) == 0 ? 0 : errno;
}

int SyncedStat(const std::string& path, struct stat& status) {
  struct statx extended {};
  if (::statx(AT_FDCWD, path.c_str(), AT_STATX_FORCE_SYNC, STATX_BASIC_STATS, &extended) != 0) {
    if (errno != ENOSYS) {
      return errno;
    }
    return ::stat(path.c_str(), &status) == 0 ? 0 : errno;
  }
  status = {};
  status.st_dev = makedev(extended.stx_dev_major, extended.stx_dev_minor);
  status.st_ino = extended.stx_ino;
  status.st_mode = extended.stx_mode;
  status.st_nlink = extended.stx_nlink;
  status.st_size = static_cast<off_t>(extended.stx_size);
  status.st_mtim = {extended.stx_mtime.tv_sec, static_cast<long>(extended.stx_mtime.tv_nsec)};
  status.st_ctim = {extended.stx_ctime.tv_sec, static_cast<long>(extended.stx_ctime.tv_nsec)};
  return 0;
}

}  // namespace quorvane
