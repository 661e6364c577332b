// SPDX-License-Identifier: GPL-3.0-or-later
// Recording what a guarded action takes away, and putting it back: from the trash by one rename
// that replaces nothing, or as a copy of the kept twin written into a new unnamed (or hidden)
// file of the folder and given the name only where the name is free, or still the one the
// action left.
#include "undo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>

#include "error_texts.h"
#include "folder_entry.h"
#include "posix_file.h"
#include "undo_recording.h"

namespace quorvane {
namespace {

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

FileStamp StampOf(const struct stat& status) {
  return FileStamp{IdOf(status), static_cast<std::int64_t>(status.st_size), status.st_mtim,
                   status.st_ctim};
}

bool Matches(const struct stat& status, const FileStamp& stamp) {
  return IdOf(status) == stamp.id && static_cast<std::int64_t>(status.st_size) == stamp.size &&
         SameTime(status.st_mtim, stamp.mtime) && SameTime(status.st_ctim, stamp.ctime);
}

// The extended attributes of the open file fd, as name and value.
std::vector<std::pair<std::string, std::string>> AttributesOf(int fd) {
  std::vector<std::pair<std::string, std::string>> attributes;
  std::string names;
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t length = ::flistxattr(fd, nullptr, 0);
    if (length <= 0) {
      return attributes;
    }
    names.resize(static_cast<std::size_t>(length));
    const ssize_t got = ::flistxattr(fd, names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      break;
    }
    if (errno != ERANGE) {
      return attributes;
    }
  }
  for (std::size_t start = 0; start < names.size();) {
    const std::string name(names.c_str() + start);
    start += name.size() + 1;
    const ssize_t length = ::fgetxattr(fd, name.c_str(), nullptr, 0);
    if (length < 0) {
      continue;
    }
    std::string value(static_cast<std::size_t>(length), '\0');
    const ssize_t got = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<std::size_t>(got));
      attributes.emplace_back(name, std::move(value));
    }
  }
  return attributes;
}

// Refusals of a step that the file system or the rules make, not the files: an owner the caller
// may not give, an attribute the file system does not keep or the caller may not set.
bool NotPermittedHere(int error) {
  return error == EPERM || error == ENOTSUP || error == EOPNOTSUPP || error == EACCES ||
         error == ENOSYS;
}

// Copies size bytes of from into to. 0; -1 when from is shorter now; or an errno.
int CopyBytes(int from, int to, std::int64_t size) {
  constexpr std::size_t kChunk = std::size_t{1} << 18;
  const std::unique_ptr<char[]> buffer(new char[kChunk]);
  for (std::int64_t at = 0; at < size;) {
    const std::size_t want = static_cast<std::size_t>(
        std::min<std::int64_t>(size - at, static_cast<std::int64_t>(kChunk)));
    const std::int64_t got = ReadAt(from, buffer.get(), want, at);
    if (got < 0) {
      return errno;
    }
    if (got == 0) {
      return -1;
    }
    for (std::int64_t written = 0; written < got;) {
      const ssize_t n =
          ::write(to, buffer.get() + written, static_cast<std::size_t>(got - written));
      if (n < 0 && errno != EINTR) {
        return errno;
      }
      written += n > 0 ? n : 0;
    }
    at += got;
  }
  return 0;
}

// The recorded owner, mode, extended attributes and times on the new file open as fd, times
// last, as every other step changes them. 0 or an errno.
int GiveMetadata(int fd, const UndoRecord& record) {
  if (::fchown(fd, record.owner, record.group) != 0 && !NotPermittedHere(errno)) {
    return errno;
  }
  if (::fchmod(fd, record.mode) != 0 && !NotPermittedHere(errno)) {
    return errno;  // (FAT keeps no modes, and refuses them)
  }
  for (const auto& [name, value] : record.xattrs) {
    if (::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0 &&
        !NotPermittedHere(errno)) {
      return errno;
    }
  }
  const struct timespec times[2] = {record.atime, record.mtime};
  return ::futimens(fd, times) == 0 ? 0 : errno;
}

UndoAnswer Answer(UndoOutcome outcome, int error = 0) {
  return UndoAnswer{outcome, error};
}

UndoAnswer FromTrash(const UndoRecord& record, const FolderEntry& place) {
  const FileHandle files(::open(record.trashFiles.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat status {};
  if (!files.valid() || record.trashName.empty() ||
      ::fstatat(files.get(), record.trashName.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
      IdOf(status) != record.entry) {
    return Answer(UndoOutcome::kNotInTrash);
  }
  if (const int error =
          RenameNoReplace(files.get(), record.trashName, place.folder(), place.name());
      error != 0) {
    return error == EEXIST ? Answer(UndoOutcome::kPlaceTaken) : Answer(UndoOutcome::kFailed, error);
  }
  // The file is back; its info would only make the desktop list a file that is not there.
  const FileHandle info(::open(record.trashInfo.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (info.valid()) {
    ::unlinkat(info.get(), (record.trashName + ".trashinfo").c_str(), 0);
  }
  return Answer(UndoOutcome::kDone);
}

UndoAnswer RemakeLink(const UndoRecord& record, const FolderEntry& place) {
  if (::symlinkat(record.linkTarget.c_str(), place.folder(), place.name().c_str()) != 0) {
    return errno == EEXIST ? Answer(UndoOutcome::kPlaceTaken) : Answer(UndoOutcome::kFailed, errno);
  }
  // The link's own owner and times where the system lets them be given: the link is back
  // either way, owned, where not, by the user who made it again, as any new link is.
  const bool owned = ::fchownat(place.folder(), place.name().c_str(), record.owner, record.group,
                                AT_SYMLINK_NOFOLLOW) == 0;
  static_cast<void>(owned);
  const struct timespec times[2] = {record.atime, record.mtime};
  ::utimensat(place.folder(), place.name().c_str(), times, AT_SYMLINK_NOFOLLOW);
  return Answer(UndoOutcome::kDone);
}

// Gives the new file (unnamed, or under its hidden name) the entry's name, replacing nothing.
int NameNewFile(const FolderEntry& place, int fd, const std::string& hidden) {
  return hidden.empty() ? place.LinkOpenFile(fd)
                        : RenameNoReplace(place.folder(), hidden, place.folder(), place.name());
}

UndoAnswer Remake(const UndoRecord& record, const FolderEntry& place) {
  // What the name leads to after a hard link or sharing: the kept file, or the file that shares
  // its storage. Only that name is ever replaced.
  const bool replaces = record.ending != Ending::kRemove;
  const FileId left = record.ending == Ending::kHardLink ? record.kept.id : record.doomed.id;
  // A file that shares its storage is still the user's own file: written into since (its size or
  // modification time moved; sharing itself changes neither), it holds what the copy would undo.
  const auto leftAsItWas = [&](const struct stat& status) {
    return record.ending != Ending::kShare ||
           (static_cast<std::int64_t>(status.st_size) == record.doomed.size &&
            SameTime(status.st_mtim, record.doomed.mtime));
  };
  struct stat now {};
  if (replaces && (place.StatSelf(place.name(), now) != 0 || IdOf(now) != left)) {
    return Answer(UndoOutcome::kNameChanged);
  }
  if (replaces && !leftAsItWas(now)) {
    return Answer(UndoOutcome::kFileChanged);
  }
  OpenedFile twin = OpenForReading(record.keptPath);
  if (twin.error != 0) {
    return twin.error == ENOENT || twin.error == ENOTDIR ? Answer(UndoOutcome::kTwinGone)
                                                         : Answer(UndoOutcome::kFailed, twin.error);
  }
  if (!Matches(twin.status, record.kept)) {
    return Answer(UndoOutcome::kTwinChanged);
  }
  FileHandle copy;
  std::string hidden;
  if (const int error = place.CreateFile(copy, hidden); error != 0) {
    return Answer(UndoOutcome::kFailed, error);
  }
  const auto fail = [&](UndoAnswer answer) {
    if (!hidden.empty()) {
      place.Remove(hidden);
    }
    return answer;
  };
  if (const int error = CopyBytes(twin.handle.get(), copy.get(), record.kept.size); error != 0) {
    return fail(error < 0 ? Answer(UndoOutcome::kTwinChanged)
                          : Answer(UndoOutcome::kFailed, error));
  }
  if (const int error = GiveMetadata(copy.get(), record); error != 0) {
    return fail(Answer(UndoOutcome::kFailed, error));
  }
  // The bytes copied are those compared only if the twin did not change while they were read.
  if (::fstat(twin.handle.get(), &now) != 0 || now.st_nlink == 0) {
    return fail(Answer(UndoOutcome::kTwinGone));
  }
  if (!Matches(now, record.kept)) {
    return fail(Answer(UndoOutcome::kTwinChanged));
  }
  if (!replaces) {
    const int error = NameNewFile(place, copy.get(), hidden);
    if (error != 0) {
      return fail(error == EEXIST ? Answer(UndoOutcome::kPlaceTaken)
                                  : Answer(UndoOutcome::kFailed, error));
    }
    return Answer(UndoOutcome::kDone);
  }
  // The name is moved aside, looked at there, and the copy takes the free name: a file saved
  // under the name meanwhile is found aside and put back, never replaced.
  std::string aside;
  if (const int error = place.MoveAside(aside); error != 0) {
    return fail(error == ENOENT ? Answer(UndoOutcome::kNameChanged)
                                : Answer(UndoOutcome::kFailed, error));
  }
  if (place.StatSelf(aside, now) != 0 || IdOf(now) != left) {
    place.PutBack(aside);
    return fail(Answer(UndoOutcome::kNameChanged));
  }
  if (!leftAsItWas(now)) {
    place.PutBack(aside);
    return fail(Answer(UndoOutcome::kFileChanged));
  }
  if (const int error = NameNewFile(place, copy.get(), hidden); error != 0) {
    // Something took the name in that moment: the old name stays aside, beside it, as a name
    // of a file whose bytes the twin holds too.
    place.PutBack(aside);
    return fail(error == EEXIST ? Answer(UndoOutcome::kPlaceTaken)
                                : Answer(UndoOutcome::kFailed, error));
  }
  // A second name of the kept file, or the file that shared its storage: its bytes stay in the
  // twin and now in the copy.
  place.Remove(aside);
  return Answer(UndoOutcome::kDone);
}

}  // namespace

void RecordBeforeActing(UndoRecord& record, Ending ending, int folder, const std::string& name,
                        const std::string& path, const struct stat& entry, int doomedFd,
                        const struct stat& doomed, const std::string& keptPath,
                        const struct stat& kept) {
  record = UndoRecord();
  record.ending = ending;
  record.path = path;
  record.link = S_ISLNK(entry.st_mode);
  record.entry = IdOf(entry);
  const struct stat& own = record.link ? entry : doomed;
  record.mode = own.st_mode & 07777;
  record.owner = own.st_uid;
  record.group = own.st_gid;
  record.atime = own.st_atim;
  record.mtime = own.st_mtim;
  if (record.link) {
    char target[4096];
    const ssize_t length = ::readlinkat(folder, name.c_str(), target, sizeof target);
    if (length > 0 && static_cast<std::size_t>(length) < sizeof target) {
      record.linkTarget.assign(target, static_cast<std::size_t>(length));
    }
  } else if (ending != Ending::kTrash) {
    // A file in the trash keeps its own; a file made again needs them.
    record.xattrs = AttributesOf(doomedFd);
  }
  record.doomed = StampOf(doomed);
  record.keptPath = keptPath;
  record.kept = StampOf(kept);
}

void RecordKeptAfterActing(UndoRecord& record, int keptFd) {
  struct stat now {};
  if (::fstat(keptFd, &now) == 0 && IdOf(now) == record.kept.id &&
      static_cast<std::int64_t>(now.st_size) == record.kept.size &&
      SameTime(now.st_mtim, record.kept.mtime)) {
    record.kept.ctime = now.st_ctim;
  }
}

std::string UndoReason(const UndoAnswer& answer) {
  switch (answer.outcome) {
    case UndoOutcome::kDone:
      return {};
    case UndoOutcome::kPlaceTaken:
      return "An ihrem Ort liegt inzwischen eine andere Datei; sie bleibt unverändert.";
    case UndoOutcome::kFolderGone:
      return "Der Ordner, in dem sie lag, ist nicht mehr vorhanden.";
    case UndoOutcome::kNotInTrash:
      return "Sie ist nicht mehr im Papierkorb (schon zurückgelegt, oder der Papierkorb wurde "
             "geleert).";
    case UndoOutcome::kTwinGone:
      return "Die Datei, die geblieben war, ist nicht mehr vorhanden; aus ihr wäre sie neu "
             "entstanden.";
    case UndoOutcome::kTwinChanged:
      return "Die Datei, die geblieben war, hat sich seitdem geändert; sie enthält nicht mehr "
             "sicher dieselben Bytes.";
    case UndoOutcome::kNameChanged:
      return "Der Name führt nicht mehr zu der Datei, die nach der Aktion dort lag; er bleibt, "
             "wie er ist.";
    case UndoOutcome::kFileChanged:
      return "Sie wurde seit der Aktion geändert; sie bleibt, wie sie ist.";
    case UndoOutcome::kFailed:
      return "Das System verweigert einen Schritt: " + ErrorText(answer.error) + ".";
  }
  return {};
}

UndoAnswer UndoAction(const UndoRecord& record) {
  const FolderEntry place(record.path);
  if (place.error() != 0) {
    return place.error() == ENOENT || place.error() == ENOTDIR
               ? Answer(UndoOutcome::kFolderGone)
               : Answer(UndoOutcome::kFailed, place.error());
  }
  if (record.ending == Ending::kTrash) {
    return FromTrash(record, place);
  }
  if (record.link) {
    // Sharing follows a link and leaves it as it was: only a removed link is made again.
    return record.ending == Ending::kRemove ? RemakeLink(record, place)
                                            : Answer(UndoOutcome::kNameChanged);
  }
  return Remake(record, place);
}

}  // namespace quorvane
