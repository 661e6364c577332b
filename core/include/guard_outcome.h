// SPDX-License-Identifier: GPL-3.0-or-later
// What the guard (safe_delete.h) is asked to do and how it answered: the ending, the outcome, and
// the points a test can hold it at. A header of their own, so that the guard's steps (the
// comparison, the trash, the kernel's sharing) and what words the outcomes need not include the
// guard that calls them.
#pragma once

#include <functional>

namespace quorvane {

// What happens to the file once the guard's checks have passed.
enum class Ending {
  kRemove,    // its name is removed (a deletion)
  kTrash,     // it moves into the trash of its own file system, where a desktop can restore it
  kHardLink,  // its name becomes a second name of the kept file; its own data is freed
  kShare,     // it keeps its name, inode and metadata, and shares the kept file's storage
};

// How ActOnDuplicate ended: kDone when the ending was carried out; after any other outcome
// nothing was changed (kLeftAside says where the one exception is).
enum class ActOutcome {
  kDone,
  kCancelled,       // a stop was asked for before anything was changed
  kFilesDiffer,     // both there, but not (or no longer) byte-identical
  kDoomedGone,      // nothing at the path to act on
  kDoomedReplaced,  // another file took the path during the check
  kDoomedNotAFile,  // a folder, pipe, device, ... at the path to act on
  kKeptGone,        // nothing (any more) at the path of the file to keep
  kKeptReplaced,    // the path to keep leads to another file now
  kKeptNotAFile,    // the path to keep leads to no regular file
  kSameFile,        // both paths lead to one file (link, mount, mirror)
  // The file was not acted on, but could not be given its name back either, because something
  // took the name while it was moved aside: it stays in its folder under its aside name.
  kLeftAside,
  // kTrash: no trash on the file's own file system exists or can be made (the home trash lies on
  // another one, and its top folder takes no trash folder). A file is never copied into a trash
  // on another file system, and never deleted instead.
  kNoTrash,
  // kTrash: the trash of the file's mount lies in another btrfs subvolume than the file, and the
  // kernel moves no file between subvolumes (EXDEV); it is never copied there instead.
  kTrashInOtherSubvolume,
  // kTrash: the home trash, on the file's file system, is a symbolic link: no desktop follows it
  // to list or restore what lies behind it, so nothing is moved there.
  kTrashIsALink,
  kOtherFileSystem,  // kHardLink and kShare: the two files lie on different file systems (mounts)
  // kHardLink: the file system has no hard links (vfat, ...), or the system does not allow this
  // one (a file of another owner under protected_hardlinks).
  kNoHardLinks,
  kTooManyLinks,   // kHardLink: the kept file already has as many names as its file system allows
  kDoomedIsALink,  // kHardLink: the path to replace is a symbolic link, which holds no data
  kCannotShare,    // kShare: the file system cannot share storage between files (ext4, tmpfs)
  kAlreadyShared,  // kShare: the two files already share all their storage; nothing was done
  kSystemError,    // a step the system refused: ActResult::error is its errno
};

// ActOnDuplicate's answer: the outcome, and for kSystemError the system's own error.
struct ActResult {
  ActOutcome outcome = ActOutcome::kDone;
  int error = 0;  // the errno of kSystemError, else 0

  // Not explicit: an outcome alone is a result, so that it can be compared and returned as one.
  ActResult(ActOutcome what = ActOutcome::kDone, int systemError = 0)
      : outcome(what), error(systemError) {}
  bool done() const { return outcome == ActOutcome::kDone; }
  friend bool operator==(const ActResult&, const ActResult&) = default;
};

// The points at which a test can hold the check (see ActOnDuplicate).
enum class GuardStep {
  kCompared,     // both files are open and compared equal; nothing is moved yet
  kMovedAside,   // the entry to act on stands under its aside name; nothing is checked yet
  kChecked,      // every check passed; the ending (removal, trash, link) is about to happen
  kPuttingBack,  // a check or the ending failed; the entry is about to get its name back
  kSharing,      // kShare: the next range is about to be handed to the kernel to share
};
using GuardHook = std::function<void(GuardStep)>;

}  // namespace quorvane
