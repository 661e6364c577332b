// SPDX-License-Identifier: GPL-3.0-or-later
// Acting on one file of a pair only while its twin still holds the same bytes, so that no
// sequence of actions, by this program, a second copy of it, quorvane-rm, quorvane-link or
// anyone else, and no change on disk since the scan, can lose the last copy. One guard, four
// endings: the file is deleted, moved to a trash, replaced by a hard link to its twin, or made to
// share its twin's storage.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "scan_progress.h"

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

// The German reason shown after NotDoneHeadline(ending) for any result but kDone. UTF-8.
std::string NotDoneReason(const ActResult& result, Ending ending);
// NotDoneReason(result, Ending::kRemove).
std::string NotDeletedReason(const ActResult& result);
// The message's first line, ending in a full stop: "Die Datei wurde nicht gelöscht.",
// "Die Datei wurde nicht in den Papierkorb verschoben.", "Die Datei wurde nicht ersetzt.",
// "Der Speicher wurde nicht geteilt.".
std::string NotDoneHeadline(Ending ending);

// What was done once the ending was carried out, for a notice that names the file after it:
// "Datei gelöscht", "Datei in den Papierkorb verschoben", "Durch harten Link ersetzt",
// "Speicher geteilt".
std::string DoneHeadline(Ending ending);

// The points at which a test can hold the check (see ActOnDuplicate).
enum class GuardStep {
  kCompared,     // both files are open and compared equal; nothing is moved yet
  kMovedAside,   // the entry to act on stands under its aside name; nothing is checked yet
  kChecked,      // every check passed; the ending (removal, trash, link) is about to happen
  kPuttingBack,  // a check or the ending failed; the entry is about to get its name back
  kSharing,      // kShare: the next range is about to be handed to the kernel to share
};
using GuardHook = std::function<void(GuardStep)>;

// What an action took away, for the way back (undo.h).
struct UndoRecord;

// Acts on the directory entry at path as ending says, but only when it and keptPath lead
// (following links) to two different regular files of the same size whose bytes are identical
// at that moment, and only on the file that was compared. Relative texts are taken against
// ProgramFolder(). Nothing is changed unless the outcome is kDone; after any other both names
// lead to what they led to before (kLeftAside says where the one exception is). The kept file is
// never changed.
//
// kRemove, kTrash and kHardLink move the entry aside within its folder, check that it is the
// compared file and that the kept path still leads to the compared kept file, and only then
// remove it, move it into the trash, or remove it after its name has been made a hard link to
// the compared kept file. A link at path is removed or trashed as a link (kHardLink refuses it);
// its target is never touched. kShare changes no name: after the comparison, and a look that both
// paths still lead to the compared files, it asks the kernel (FIDEDUPERANGE) to share the ranges
// of the two open files, which the kernel locks and compares itself, so that only identical
// bytes are ever shared; a link at path is followed.
//
// progress, if given, receives the bytes of the comparison (and of the kernel's sharing) in
// compareTotal and compareRead and is checked for a stop between reads: a stop before the entry
// is moved aside (or, with kShare, before the first range is shared) gives kCancelled. hook, if
// given, is called at each GuardStep on the calling thread; for tests only.
//
// record, if given, is filled once every check has passed and before the ending changes
// anything (the trash name as it is chosen): what UndoAction needs to put the file back. It is
// valid only when the result is kDone.
//
// If the process dies after the move, the file stays in its folder under a name beginning with
// AsideNamePrefix (".quorvane-"), followed by a token and its own name. Nothing here removes or
// renames such files on its own: a scan lists them as the ordinary files they are, so they pair
// with their twins and can be acted on, under this same check, or renamed back by the user.
ActResult ActOnDuplicate(Ending ending, std::string_view path, std::string_view keptPath,
                         ScanProgress* progress = nullptr, const GuardHook& hook = {},
                         UndoRecord* record = nullptr);

// ActOnDuplicate(Ending::kRemove, ...).
ActResult RemoveDuplicate(std::string_view path, std::string_view keptPath,
                          ScanProgress* progress = nullptr, const GuardHook& hook = {});

}  // namespace quorvane
