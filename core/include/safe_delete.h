// SPDX-License-Identifier: GPL-3.0-or-later
// Acting on one file of a pair only while its twin still holds the same bytes, so that no
// sequence of actions, by this program, a second copy of it, quorvane-rm, quorvane-link or
// anyone else, and no change on disk since the scan, can lose the last copy. One guard, four
// endings: the file is deleted, moved to a trash, replaced by a hard link to its twin, or made to
// share its twin's storage.
#pragma once

#include <string>
#include <string_view>

#include "guard_outcome.h"
#include "scan_progress.h"

namespace quorvane {

// The German reason shown after NotDoneHeadline(ending) for any result but kDone. UTF-8.
std::string NotDoneReason(const ActResult& result, Ending ending);
// The message's first line, ending in a full stop: "Die Datei wurde nicht gelöscht.",
// "Die Datei wurde nicht in den Papierkorb verschoben.", "Die Datei wurde nicht ersetzt.",
// "Der Speicher wurde nicht geteilt.".
std::string NotDoneHeadline(Ending ending);

// What was done once the ending was carried out, for a notice that names the file after it:
// "Datei gelöscht", "Datei in den Papierkorb verschoben", "Durch harten Link ersetzt",
// "Speicher geteilt".
std::string DoneHeadline(Ending ending);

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

}  // namespace quorvane
