// Deleting one file of a pair only while its twin still holds the same bytes, so that no
// sequence of deletions, and no change on disk since the scan, can remove the last copy.
#pragma once

#include <string_view>

#include "scan_progress.h"

namespace quorvane {

// What RemoveDuplicate answers when the check before the deletion failed. Every other non-zero
// answer is an errno (always positive).
inline constexpr int NotAnEqualCopy = -1;

// Deletes the directory entry at path, but only when keptPath and path both lead (following
// links) to regular files, the two are different files (device and inode), have the same size
// and are byte for byte identical right now. A link at path is removed as a link; its target is
// never touched. Returns 0 when the entry was deleted, NotAnEqualCopy when the check failed, or
// the errno of a failed stat or unlink of path. Relative texts are taken against
// ProgramFolder(). Nothing is deleted unless 0 is returned. progress, if given, receives the
// bytes of the comparison and is checked for a stop: a stopped check returns Cancelled and
// deletes nothing.
int RemoveDuplicate(std::string_view path, std::string_view keptPath,
                    ScanProgress* progress = nullptr);

}  // namespace quorvane
