// Deleting one file of a pair only while its twin still holds the same bytes, so that no
// sequence of deletions, by this program, a second copy of it, quorvane-rm or anyone else, and
// no change on disk since the scan, can remove the last copy.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "scan_progress.h"

namespace quorvane {

// RemoveDuplicate's answers. 0 is a deletion; every other answer means nothing was deleted: one
// of the refusals below (all negative), or an errno (positive) of a step the system refused,
// Cancelled among them.
inline constexpr int Deleted = 0;
inline constexpr int FilesDiffer = -1;     // both there, but not (or no longer) byte-identical
inline constexpr int DoomedGone = -2;      // nothing at the path to delete
inline constexpr int DoomedReplaced = -3;  // another file took the path during the check
inline constexpr int DoomedNotAFile = -4;  // a folder, pipe, device, ... at the path to delete
inline constexpr int KeptGone = -5;        // nothing (any more) at the path of the file to keep
inline constexpr int KeptReplaced = -6;    // the path to keep leads to another file now
inline constexpr int KeptNotAFile = -7;    // the path to keep leads to no regular file
inline constexpr int SameFile = -8;        // both paths lead to one file (link, mount, mirror)
// The file was not deleted, but could not be given its name back either, because something
// took the name while it was moved aside: it stays in its folder under its aside name.
inline constexpr int LeftAside = -9;

// The German reason shown after "Die Datei wurde nicht gelöscht." for any answer but 0. UTF-8.
std::string NotDeletedReason(int outcome);

// The points at which a test can hold the check (see RemoveDuplicate).
enum class GuardStep {
  kCompared,     // both files are open and compared equal; nothing is moved yet
  kMovedAside,   // the entry to delete stands under its aside name; nothing is checked yet
  kChecked,      // every check passed; the aside name is about to be removed
  kPuttingBack,  // a check failed; the entry is about to get its name back
};
using GuardHook = std::function<void(GuardStep)>;

// Deletes the directory entry at path, but only when it and keptPath lead (following links) to
// two different regular files of the same size whose bytes are identical at that moment, and
// only the file that was compared. A link at path is removed as a link; its target is never
// touched. Relative texts are taken against ProgramFolder(). Nothing is deleted unless Deleted
// is returned; after any other answer both names lead to what they led to before (LeftAside
// says where the one exception is).
//
// progress, if given, receives the bytes of the comparison in compareTotal and compareRead and
// is checked for a stop between reads: a stop before the entry is moved aside returns
// Cancelled. hook, if given, is called at each GuardStep on the calling thread; for tests only.
//
// If the process dies after the move, the file stays in its folder under a name beginning with
// AsideNamePrefix (".quorvane-"), followed by a token and its own name. Nothing here removes or
// renames such files on its own: a scan lists them as the ordinary files they are, so they pair
// with their twins and can be deleted, under this same check, or renamed back by the user.
int RemoveDuplicate(std::string_view path, std::string_view keptPath,
                    ScanProgress* progress = nullptr, const GuardHook& hook = {});

}  // namespace quorvane
