// SPDX-License-Identifier: GPL-3.0-or-later
// The walk's own answers besides the errno of a folder (folder_walk.h), in a header of their own
// so that the walk's passes (walk_listing.h) give them without including the walk.
#pragma once

#include <cerrno>

namespace quorvane {

// What ScanFolder returns when folder itself lies on a kernel file system (proc, sysfs,
// devtmpfs, ...), which is never walked.
inline constexpr int KernelFileSystemFolder = EMEDIUMTYPE;
// What ScanFolder returns when the walk found more files than the catalogue can hold: the
// catalogue then holds the first of them in walk order, as many as fit.
inline constexpr int CatalogueFull = EOVERFLOW;

}  // namespace quorvane
