// SPDX-License-Identifier: GPL-3.0-or-later
// Finding, making and filling a trash folder as the freedesktop.org Trash specification says,
// relative to open folders throughout, so that a folder renamed or swapped for a link meanwhile
// leads nowhere else.
#include "trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "folder_entry.h"
#include "guard_answers.h"
#include "percent_encoding.h"
#include "program_paths.h"

namespace quorvane {
namespace {

constexpr std::size_t kNameMax = 255;
constexpr std::string_view kInfoSuffix = ".trashinfo";
// How many numbered names are tried on a clash before the trash counts as full.
constexpr int kNameTries = 1000;

FileHandle OpenFolderAt(int at, const char* name) {
  return FileHandle(::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Opens the folder name in at, made with mode 0700 where it is missing; a link in its place is
// never followed. With ownOnly, a folder of another user is refused (EPERM).
FileHandle OpenOrMakeFolder(int at, const char* name, bool ownOnly, int& error) {
  if (::mkdirat(at, name, 0700) != 0 && errno != EEXIST) {
    error = errno;
    return FileHandle();
  }
  FileHandle folder = OpenFolderAt(at, name);
  if (!folder.valid()) {
    error = errno;
    return folder;
  }
  struct stat status {};
  if (ownOnly && (::fstat(folder.get(), &status) != 0 || status.st_uid != ::geteuid())) {
    error = EPERM;
    return FileHandle();
  }
  error = 0;
  return folder;
}

// files/ and info/ in the open trash folder base.
bool OpenParts(int base, TrashFolder& trash) {
  int error = 0;
  trash.files = OpenOrMakeFolder(base, "files", true, error);
  if (error == 0) {
    trash.info = OpenOrMakeFolder(base, "info", true, error);
  }
  trash.error = error;
  return error == 0;
}

// The folder of the home trash, $XDG_DATA_HOME/Trash or ~/.local/share/Trash, as an absolute
// path without a trailing "/".
std::string HomeTrashPath() {
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  std::string path = dataHome != nullptr && dataHome[0] == '/' ? std::string(dataHome)
                                                               : HomeFolder() + ".local/share";
  while (path.size() > 1 && path.back() == '/') {
    path.pop_back();
  }
  return path + "/Trash";
}

// Opens path folder by folder from "/", making the missing ones with mode 0700 when make is
// set, and never following a link in a part that it makes, nor in the last part, the trash
// folder itself. Returns the deepest folder reached in reached and whether the whole path was.
bool OpenPath(const std::string& path, bool make, FileHandle& reached) {
  reached = FileHandle(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  std::size_t start = 1;
  while (reached.valid() && start < path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) {
      end = path.size();
    }
    const std::string part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty()) {
      continue;
    }
    const int last = start >= path.size() ? O_NOFOLLOW : 0;
    FileHandle next(
        ::openat(reached.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | last));
    if (!next.valid() && errno == ENOENT && make) {
      int error = 0;
      next = OpenOrMakeFolder(reached.get(), part.c_str(), false, error);
    }
    if (!next.valid()) {
      return false;
    }
    reached = std::move(next);
  }
  return reached.valid();
}

// The top folder of the mount holding the folder whose real path is folderPath: its highest
// ancestor on the same mount.
std::string TopFolderOf(const std::string& folderPath, std::uint64_t mount) {
  std::string top = folderPath;
  while (top.size() > 1) {
    const auto slash = top.rfind('/');
    const std::string parent = slash == 0 ? std::string("/") : top.substr(0, slash);
    const FileHandle handle(::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!handle.valid() || MountOf(handle.get()) != mount) {
      break;
    }
    top = parent;
  }
  return top;
}

// Whether the home trash is the trash of the mount: false when it lies elsewhere; true with
// trash.error TrashIsALink when it would be, but is a link, which no desktop follows (as with
// the top folder's trash folders, a file moved through it would lie where no desktop lists it).
bool TryHomeTrash(std::uint64_t mount, TrashFolder& trash) {
  const std::string path = HomeTrashPath();
  // The home trash is used only where it lies, or would lie once made, on the file's mount.
  FileHandle deepest;
  if (!OpenPath(path, false, deepest)) {
    if (!deepest.valid() || MountOf(deepest.get()) != mount) {
      return false;
    }
    if (!OpenPath(path, true, deepest)) {
      struct stat link {};
      if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        trash.error = TrashIsALink;
        return true;
      }
      return false;
    }
  }
  if (MountOf(deepest.get()) != mount) {
    return false;
  }
  trash.home = true;
  return OpenParts(deepest.get(), trash);
}

bool TryTopFolderTrash(int top, TrashFolder& trash) {
  const std::string uid = std::to_string(::geteuid());
  // $topdir/.Trash/$uid, only when .Trash is a real folder (no link) with the sticky bit, so that
  // no user can take another's trash folder from under it.
  struct stat shared {};
  if (::fstatat(top, ".Trash", &shared, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(shared.st_mode) &&
      (shared.st_mode & S_ISVTX) != 0) {
    const FileHandle sharedFolder = OpenFolderAt(top, ".Trash");
    int error = 0;
    if (sharedFolder.valid()) {
      const FileHandle own = OpenOrMakeFolder(sharedFolder.get(), uid.c_str(), true, error);
      if (error == 0 && OpenParts(own.get(), trash)) {
        return true;
      }
    }
  }
  // Else $topdir/.Trash-$uid, made with mode 0700.
  int error = 0;
  const std::string name = ".Trash-" + uid;
  const FileHandle own = OpenOrMakeFolder(top, name.c_str(), true, error);
  return error == 0 && OpenParts(own.get(), trash);
}

std::string LocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

// Writes all of text to fd; 0 or an errno.
int WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

// The trash name for try number attempt: the file's name, from the second try on with ".N"
// after it, cut so that the info file's name fits too.
std::string TrashName(std::string_view name, int attempt) {
  const std::string number = attempt == 0 ? std::string() : "." + std::to_string(attempt + 1);
  std::string trashName(NameStart(name, kNameMax - kInfoSuffix.size() - number.size()));
  return trashName + number;
}

}  // namespace

TrashFolder OpenTrashFor(int folder, const std::string& folderPath) {
  TrashFolder trash;
  const std::uint64_t mount = MountOf(folder);
  if (mount == 0) {
    trash.error = errno != 0 ? errno : NoTrash;
    return trash;
  }
  if (TryHomeTrash(mount, trash)) {
    return trash;
  }
  trash = TrashFolder();
  trash.topFolder = TopFolderOf(folderPath, mount);
  const FileHandle top(::open(trash.topFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!top.valid() || MountOf(top.get()) != mount || !TryTopFolderTrash(top.get(), trash)) {
    trash.files = FileHandle();
    trash.info = FileHandle();
    trash.error = NoTrash;
    return trash;
  }
  if (trash.topFolder == "/") {
    trash.topFolder.clear();
  }
  trash.error = 0;
  return trash;
}

int MoveIntoTrash(const TrashFolder& trash, int folder, const std::string& name,
                  const std::string& originalPath, std::string* trashName) {
  std::string path = originalPath;
  if (!trash.home && !trash.topFolder.empty()) {
    // Relative to the top folder, which the original path begins with.
    path = originalPath.size() > trash.topFolder.size() + 1 &&
                   originalPath.compare(0, trash.topFolder.size(), trash.topFolder) == 0 &&
                   originalPath[trash.topFolder.size()] == '/'
               ? originalPath.substr(trash.topFolder.size() + 1)
               : originalPath;
  }
  const std::string info =
      "[Trash Info]\nPath=" + PercentEncoded(path) + "\nDeletionDate=" + LocalTime() + "\n";
  const auto slash = originalPath.rfind('/');
  const std::string_view own =
      slash == std::string::npos ? originalPath : std::string_view(originalPath).substr(slash + 1);
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    const std::string entryName = TrashName(own, attempt);
    const std::string infoName = entryName + std::string(kInfoSuffix);
    // The info comes first and claims the name: a trash name whose info exists is taken.
    const FileHandle infoFile(::openat(trash.info.get(), infoName.c_str(),
                                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!infoFile.valid()) {
      if (errno == EEXIST) {
        continue;
      }
      return errno;
    }
    int error = WriteAll(infoFile.get(), info);
    if (error == 0) {
      error = RenameNoReplace(folder, name, trash.files.get(), entryName);
    }
    if (error == 0) {
      if (trashName != nullptr) {
        *trashName = entryName;
      }
      return 0;
    }
    ::unlinkat(trash.info.get(), infoName.c_str(), 0);
    if (error != EEXIST) {
      return error;
    }
  }
  return ENOSPC;
}

}  // namespace quorvane
