// SPDX-License-Identifier: GPL-3.0-or-later
// The check right before a file of a pair is acted on. Its steps, each leaving both files where
// they are until the last one:
//
//  1. Open the folder that holds the entry to act on, look at the entry, and open it and the
//     file to keep, following links. Both descriptors stay open to the end: they are what "the
//     compared files" means from then on, whatever happens to the paths.
//  2. Both must be regular files, two different ones (device and inode), of one size.
//  3. Compare them byte for byte through the descriptors, and see that neither changed meanwhile.
//  4. Move the entry aside: rename it within its folder to an unused aside name, replacing
//     nothing. From now on no one can open, replace or act on it by its old name, and a second
//     check acting on the other file of the pair sees it gone and refuses.
//  5. The entry under the aside name must be the one looked at in step 1, leading to the file
//     compared: a file renamed over the path before the move is not the compared one.
//  6. A trial link: the moved file gets a second aside name for a moment. The kept path, looked
//     up afresh (statx with AT_STATX_FORCE_SYNC), must lead to the compared kept file with a link
//     count that does not change when the trial link goes again. A FUSE mirror or an overlay that
//     shows the moved file under the kept path too gives it two device numbers, but the trial
//     link shows in its link count; a cached view that still shows a file gone is refreshed.
//  7. The ending, on the entry under its aside name:
//     - remove: remove the aside name;
//     - trash: write the trash info, then rename the aside name into the trash's files/ folder
//       (the trash was found, or made, on the file's own mount before step 1);
//     - hard link: link the compared kept file, through its open descriptor, under the entry's
//       old name, look once more that the kept file is unchanged (or take the link back), then
//       remove the aside name. The kept data then has one name more, never one less, so even a
//       removal of the kept path at that moment loses nothing.
//
// Any failed check or ending after step 4 renames the entry back and refuses. A link at the
// path is moved and removed (or trashed) as a link; removing it frees no data, so it needs no
// trial link.
//
// Sharing storage renames nothing: after step 3 the kernel shares the two open files' ranges
// (FIDEDUPERANGE), locking both and comparing each range itself, so a write or a save during it
// can make it refuse but never share bytes that differ. Steps 4 to 6 guard the removal of a
// name, and sharing removes none.
#include "safe_delete.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "content_compare.h"
#include "extent_sharing.h"
#include "folder_entry.h"
#include "guard_answers.h"
#include "posix_file.h"
#include "trash.h"
#include "undo.h"
#include "undo_recording.h"

namespace quorvane {
namespace {

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether the file behind fd still has the size and modification time it had when opened, and
// the same change time where withChange: a write that reset the modification time afterwards
// still shows there. (Renaming and linking the file to delete change its change time, so that
// is asked only of the file to keep.)
bool Unchanged(int fd, const struct stat& before, bool withChange) {
  struct stat now {};
  if (::fstat(fd, &now) != 0) {
    return false;
  }
  return now.st_size == before.st_size && SameTime(now.st_mtim, before.st_mtim) &&
         (!withChange || SameTime(now.st_ctim, before.st_ctim));
}

// What the check holds on to from step 1 on.
struct Compared {
  struct stat entry {};  // the entry to delete itself (a link as a link)
  OpenedFile doomed;     // what it leads to
  OpenedFile kept;
};

int OpenBoth(const FolderEntry& folder, const std::string& kept, Compared& files) {
  if (folder.error() != 0) {
    return folder.error() == ENOENT || folder.error() == ENOTDIR ? DoomedGone
           : folder.error() == EISDIR                            ? DoomedNotAFile
                                                                 : folder.error();
  }
  if (const int error = folder.StatSelf(folder.name(), files.entry); error != 0) {
    return error == ENOENT || error == ENOTDIR ? DoomedGone : error;
  }
  // Only regular files are opened: opening a device can rewind a tape or hang up a line.
  struct stat target {};
  if (const int error = folder.StatTarget(folder.name(), target); error != 0) {
    return error == ENOENT || error == ENOTDIR ? DoomedGone : error;
  }
  if (!S_ISREG(target.st_mode)) {
    return DoomedNotAFile;
  }
  files.doomed = folder.OpenForReading();
  if (const int error = files.doomed.error; error != 0) {
    return error == ENOENT || error == ENOTDIR ? DoomedGone : error;
  }
  if (!S_ISREG(files.doomed.status.st_mode)) {
    return DoomedNotAFile;
  }
  if (!S_ISLNK(files.entry.st_mode) && IdOf(files.entry) != IdOf(files.doomed.status)) {
    return DoomedReplaced;  // replaced between the look and the open
  }
  if (::stat(kept.c_str(), &target) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? KeptGone : errno;
  }
  if (!S_ISREG(target.st_mode)) {
    return KeptNotAFile;
  }
  files.kept = OpenForReading(kept);
  if (const int error = files.kept.error; error != 0) {
    return error == ENOENT || error == ENOTDIR ? KeptGone : error;
  }
  // The file to keep is expected to be a regular file of the doomed file's size.
  const FileMatch keptMatch =
      MatchExpected(files.kept.status, static_cast<std::int64_t>(files.doomed.status.st_size));
  if (keptMatch == FileMatch::kNotRegular) {
    return KeptNotAFile;
  }
  if (IdOf(files.doomed.status) == IdOf(files.kept.status)) {
    return SameFile;
  }
  return keptMatch == FileMatch::kExpected ? Passed : FilesDiffer;
}

// Step 5: the moved entry is the one looked at, leading to the compared file, unchanged.
int CheckMoved(const FolderEntry& folder, const std::string& aside, const Compared& files) {
  struct stat self {};
  struct stat target {};
  if (folder.StatSelf(aside, self) != 0 || IdOf(self) != IdOf(files.entry) ||
      folder.StatTarget(aside, target) != 0 || IdOf(target) != IdOf(files.doomed.status)) {
    return DoomedReplaced;
  }
  return Unchanged(files.doomed.handle.get(), files.doomed.status, false) ? Passed : FilesDiffer;
}

// The kept path, looked up afresh, leads to the compared kept file; its link count goes into
// links.
int CheckKeptPath(const std::string& kept, const Compared& files, nlink_t& links) {
  struct stat now {};
  if (const int error = SyncedStat(kept, now); error != 0) {
    return error == ENOENT || error == ENOTDIR ? KeptGone : error;
  }
  if (IdOf(now) != IdOf(files.kept.status)) {
    return KeptReplaced;
  }
  struct stat open {};
  if (::fstat(files.kept.handle.get(), &open) != 0 || open.st_nlink == 0) {
    return KeptGone;  // a cached view still shows a file that no folder holds any more
  }
  links = now.st_nlink;
  return Passed;
}

// Errors of link() that say the file system or the rules cannot make the trial link (no hard
// links there, a file the caller does not own under protected_hardlinks, a full disk), not that
// anything is wrong with the files: the other checks then stand alone.
bool TrialLinkImpossible(int error) {
  return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK ||
         error == ENOSPC || error == EDQUOT;
}

// The trial link of step 6: Passed when the kept file's link count stays the same while the
// moved file has a second name, that is, when the two are not one file.
int TrialLink(const FolderEntry& folder, const std::string& aside, const std::string& kept,
              const Compared& files) {
  std::string link;
  if (const int error = folder.LinkAside(aside, link); error != 0) {
    return TrialLinkImpossible(error) ? Passed : error;
  }
  nlink_t withLink = 0;
  nlink_t withoutLink = 0;
  const int seenWithLink = CheckKeptPath(kept, files, withLink);
  if (const int error = folder.Remove(link); error != 0) {
    return error;  // the trial name stays: one more name of the file, which stays too
  }
  if (seenWithLink != Passed) {
    return seenWithLink;
  }
  if (const int outcome = CheckKeptPath(kept, files, withoutLink); outcome != Passed) {
    return outcome;
  }
  return withLink == withoutLink ? Passed : SameFile;
}

// Step 6, ending with the last look at the kept path right before the removal.
int CheckKeptSurvives(const FolderEntry& folder, const std::string& aside, const std::string& kept,
                      const Compared& files) {
  if (!S_ISLNK(files.entry.st_mode)) {
    if (const int outcome = TrialLink(folder, aside, kept, files); outcome != Passed) {
      return outcome;
    }
  }
  nlink_t links = 0;
  if (const int outcome = CheckKeptPath(kept, files, links); outcome != Passed) {
    return outcome;
  }
  if (!Unchanged(files.doomed.handle.get(), files.doomed.status, false) ||
      !Unchanged(files.kept.handle.get(), files.kept.status, true)) {
    return FilesDiffer;
  }
  return Passed;
}

// What can be told before anything is read: endings that cannot work for these two files.
int CheckEndingPossible(Ending ending, const Compared& files) {
  switch (ending) {
    case Ending::kRemove:
    case Ending::kTrash:
      return Passed;
    case Ending::kHardLink:
      if (S_ISLNK(files.entry.st_mode)) {
        return DoomedIsALink;
      }
      return files.doomed.status.st_dev == files.kept.status.st_dev ? Passed : OtherFileSystem;
    case Ending::kShare:
      if (files.doomed.status.st_size == 0 ||
          ExtentsShared(files.kept.handle.get(), files.doomed.handle.get())) {
        return AlreadyShared;
      }
      return Passed;
  }
  return Passed;
}

// The real path of the folder open as folder (for the trash's Path=), or, where /proc cannot
// tell, the folder part of path.
std::string FolderPath(int folder, const std::string& path) {
  const std::string self = "/proc/self/fd/" + std::to_string(folder);
  char buffer[4096];
  const ssize_t length = ::readlink(self.c_str(), buffer, sizeof buffer);
  if (length > 0 && length < static_cast<ssize_t>(sizeof buffer) && buffer[0] == '/') {
    return std::string(buffer, static_cast<std::size_t>(length));
  }
  const auto slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

// Before sharing: both paths still lead to the compared files, so that the answer is about the
// files the user named. (Sharing with a file that a path no longer leads to would change no
// byte either; it would only free no space there.)
int CheckPathsBeforeSharing(const FolderEntry& folder, const std::string& kept,
                            const Compared& files) {
  struct stat now {};
  if (const int error = folder.StatTarget(folder.name(), now); error != 0) {
    return error == ENOENT || error == ENOTDIR ? DoomedGone : error;
  }
  if (IdOf(now) != IdOf(files.doomed.status)) {
    return DoomedReplaced;
  }
  nlink_t links = 0;
  return CheckKeptPath(kept, files, links);
}

// An error of link() as an answer of ActOnDuplicate.
int LinkRefusal(int error) {
  switch (error) {
    case EXDEV:
      return OtherFileSystem;
    case EPERM:
    case EOPNOTSUPP:
    case ENOSYS:  // a FUSE file system without links
      return NoHardLinks;
    case EMLINK:
      return TooManyLinks;
    case ENOENT:
      return KeptGone;  // the compared kept file has no name left
    case EEXIST:
      return DoomedReplaced;  // a new file took the name meanwhile
    default:
      return error;
  }
}

// A write into the kept file between the last look and the hard link would leave both names on
// the new bytes once the aside name goes, so the kept file is looked at once more after the link
// (its change time aside, which the link itself changes). When it changed, the entry's name loses
// the link again, as long as it still leads to the kept file, so that the moved file can get it
// back.
int TakeLinkBack(const FolderEntry& folder, const Compared& files) {
  struct stat now {};
  if (folder.StatSelf(folder.name(), now) == 0 && IdOf(now) == IdOf(files.kept.status)) {
    folder.Remove(folder.name());
  }
  return FilesDiffer;
}

// Step 7 for the entry under its aside name. Passed; LeftAside when the entry's name now leads to
// the kept file but the moved file could not be removed (both copies stay); any other answer
// with everything as before step 7.
int End(Ending ending, const FolderEntry& folder, const std::string& aside, const Compared& files,
        const TrashFolder& trash, const std::string& doomedPath, std::string* trashName) {
  switch (ending) {
    case Ending::kRemove:
      return folder.Remove(aside);
    case Ending::kTrash: {
      const std::string folderPath = FolderPath(folder.folder(), doomedPath);
      const std::string original =
          JoinedPath(folderPath == "/" ? std::string_view() : folderPath, folder.name());
      const int error = MoveIntoTrash(trash, folder.folder(), aside, original, trashName);
      // The trash lies on the file's mount, so only a subvolume boundary keeps the kernel from
      // moving the file there.
      return error == EXDEV ? TrashInOtherSubvolume : error;
    }
    case Ending::kHardLink: {
      if (const int error = folder.LinkOpenFile(files.kept.handle.get()); error != 0) {
        return LinkRefusal(error);
      }
      if (!Unchanged(files.kept.handle.get(), files.kept.status, false)) {
        return TakeLinkBack(folder, files);
      }
      return folder.Remove(aside) == 0 ? Passed : LeftAside;
    }
    case Ending::kShare:
      break;
  }
  return EINVAL;
}

// The record of what the action is about to take away (undo.h), before it acts.
// current: the entry's name at that moment (its aside name once it is moved aside).
void Record(UndoRecord* record, Ending ending, const FolderEntry& folder,
            const std::string& current, const Compared& files, const std::string& kept,
            const std::string& doomedPath, const TrashFolder& trash) {
  if (record == nullptr) {
    return;
  }
  const std::string folderPath = FolderPath(folder.folder(), doomedPath);
  RecordBeforeActing(*record, ending, folder.folder(), current,
                     JoinedPath(folderPath == "/" ? std::string_view() : folderPath, folder.name()),
                     files.entry, files.doomed.handle.get(), files.doomed.status, kept,
                     files.kept.status);
  if (ending == Ending::kTrash) {
    record->trashFiles = FolderPath(trash.files.get(), {});
    record->trashInfo = FolderPath(trash.info.get(), {});
  }
}

// ActOnDuplicate in the guard's own answers (guard_answers.h).
int Act(Ending ending, std::string_view path, std::string_view keptPath, ScanProgress* progress,
        const GuardHook& hook, UndoRecord* record) {
  const std::string kept = ResolvePath(keptPath);
  const std::string doomedPath = ResolvePath(path);
  const FolderEntry folder(doomedPath);
  Compared files;
  if (const int outcome = OpenBoth(folder, kept, files); outcome != Passed) {
    return outcome;
  }
  const int doomedFd = files.doomed.handle.get();
  const int keptFd = files.kept.handle.get();
  const auto size = static_cast<std::int64_t>(files.doomed.status.st_size);
  if (const int outcome = CheckEndingPossible(ending, files); outcome != Passed) {
    return outcome;
  }
  TrashFolder trash;
  if (ending == Ending::kTrash) {
    trash = OpenTrashFor(folder.folder(), FolderPath(folder.folder(), doomedPath));
    if (trash.error != 0) {
      return trash.error;
    }
  }
  if (const int outcome = CompareFileContents(doomedFd, keptFd, size, progress);
      outcome != Passed) {
    return outcome;
  }
  if (!Unchanged(doomedFd, files.doomed.status, false) ||
      !Unchanged(keptFd, files.kept.status, false)) {
    return FilesDiffer;
  }
  if (hook) {
    hook(GuardStep::kCompared);
  }
  if (progress != nullptr && progress->ShouldStop()) {
    return Cancelled;
  }
  if (ending == Ending::kShare) {
    if (const int outcome = CheckPathsBeforeSharing(folder, kept, files); outcome != Passed) {
      return outcome;
    }
    Record(record, ending, folder, folder.name(), files, kept, doomedPath, trash);
    const int outcome = ShareRanges(keptFd, doomedFd, size, progress, hook);
    if (outcome == Passed && record != nullptr) {
      RecordKeptAfterActing(*record, keptFd);
    }
    return outcome;
  }

  std::string aside;
  if (const int error = folder.MoveAside(aside); error != 0) {
    return error == ENOENT ? DoomedGone : error;
  }
  if (hook) {
    hook(GuardStep::kMovedAside);
  }
  int outcome = CheckMoved(folder, aside, files);
  if (outcome == Passed) {
    outcome = CheckKeptSurvives(folder, aside, kept, files);
  }
  if (outcome == Passed) {
    if (hook) {
      hook(GuardStep::kChecked);
    }
    Record(record, ending, folder, aside, files, kept, doomedPath, trash);
    outcome = End(ending, folder, aside, files, trash, doomedPath,
                  record != nullptr ? &record->trashName : nullptr);
    if (outcome == Passed && record != nullptr) {
      RecordKeptAfterActing(*record, keptFd);
    }
    if (outcome == Passed || outcome == LeftAside) {
      return outcome;
    }
  }
  if (hook) {
    hook(GuardStep::kPuttingBack);
  }
  return folder.PutBack(aside) == 0 ? outcome : LeftAside;
}

}  // namespace

ActResult ActOnDuplicate(Ending ending, std::string_view path, std::string_view keptPath,
                         ScanProgress* progress, const GuardHook& hook, UndoRecord* record) {
  return ResultOf(Act(ending, path, keptPath, progress, hook, record));
}

}  // namespace quorvane
