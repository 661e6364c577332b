// SPDX-License-Identifier: GPL-3.0-or-later
// The way back ("Rückgängig") from a guarded action. ActOnDuplicate, asked to, records what it
// is about to take away before it acts (the record below); UndoAction puts it back from that
// record alone: a file moved into the trash goes back from the trash to its place, and a file
// deleted, replaced by a hard link or made to share storage is made again at its place as a copy
// of its kept twin, whose bytes the guard compared with it, but only while the twin is still the
// very file compared, unchanged. Nothing is ever overwritten: a place that something else took
// meanwhile stays as it is, and the undo is refused with a German reason.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "file_catalogue.h"
#include "guard_outcome.h"

namespace quorvane {

// Which file a path led to, with what shows a change to it.
struct FileStamp {
  FileId id;
  std::int64_t size = 0;
  struct timespec mtime {};
  struct timespec ctime {};
};

// What a guarded action took away, recorded before it acted. Valid only when ActOnDuplicate
// answered Done.
struct UndoRecord {
  Ending ending = Ending::kRemove;
  // Where the entry was: the real path of its folder and its name.
  std::string path;
  // The entry was a symbolic link (removed or trashed as a link), with this target text.
  bool link = false;
  std::string linkTarget;
  FileId entry;  // the entry itself (a link as a link)
  // The acted-on file's metadata, to make it again with: the link's own owner and times for a
  // link.
  mode_t mode = 0;
  uid_t owner = 0;
  gid_t group = 0;
  struct timespec atime {};
  struct timespec mtime {};
  std::vector<std::pair<std::string, std::string>> xattrs;  // name, value
  FileStamp doomed;                                         // the compared file that was acted on
  // kTrash: the trash's files/ and info/ folders (real paths) and the entry's name in files/;
  // its info is trashName + ".trashinfo".
  std::string trashFiles;
  std::string trashInfo;
  std::string trashName;
  // The kept twin: its path and the file it was when its bytes were compared (its change time
  // as it was once the action was done, which a hard link to it changes).
  std::string keptPath;
  FileStamp kept;
};

enum class UndoOutcome {
  kDone,
  kPlaceTaken,   // something is at the place now; it stays as it is
  kFolderGone,   // the folder that held the file is gone, or no folder any more
  kNotInTrash,   // the file is no longer in the trash (restored or emptied meanwhile)
  kTwinGone,     // the kept twin is gone
  kTwinChanged,  // the kept twin is another file now, or changed since it was compared
  kNameChanged,  // the name no longer leads to the file the action left there
  kFileChanged,  // kShare: the file that shared its storage was written into since
  kFailed,       // a step the system refused (error)
};

struct UndoAnswer {
  UndoOutcome outcome = UndoOutcome::kDone;
  int error = 0;  // kFailed: the errno
};

// The German reason of an answer other than kDone ("" for kDone). UTF-8.
std::string UndoReason(const UndoAnswer& answer);

// Puts back what the action recorded in record took away:
// - kTrash: renames the entry from the trash's files/ folder to its place, replacing nothing, and
//   removes its .trashinfo;
// - kRemove: makes the file again at its place, a copy of the kept twin's bytes written into a
//   new file of the folder (O_TMPFILE, or a hidden name where the file system has none) with the
//   recorded mode, owner, times and extended attributes, and linked under the name only where
//   the name is free (a removed link is made again as the link it was);
// - kHardLink and kShare: the same copy, put in the place of the name only while the name still
//   leads to the file the action left there (the kept file's inode, or the one that shares its
//   storage); the name is moved aside while the copy takes it, so that a file saved under it
//   meanwhile is never replaced.
// A copy is made only while the kept path leads to the compared twin with the recorded device,
// inode, size, modification and change time, looked at before and after the bytes are copied.
UndoAnswer UndoAction(const UndoRecord& record);

}  // namespace quorvane
