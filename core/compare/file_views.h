// SPDX-License-Identifier: GPL-3.0-or-later
// Views of one file under another device number. An overlay mount shows the files of its lower
// folder, and a FUSE mirror (bindfs and the like) the files of the folder it mirrors, under a
// device of its own but with the file's own inode number, size and times: two catalogue ids,
// one file. Such names are folded onto one file as hard links are, since a pair between them
// would tell the user of a second copy that does not exist.
#pragma once

#include <vector>

#include "file_catalogue.h"
#include "pair_list.h"
#include "worker_pool.h"

namespace quorvane {

// Within each class of classed (sorted by label, then by position), gives the records of files
// that are views of one file the same file number. Files of one class whose ids agree in inode
// number but not in device are looked at now (stat and statfs, links followed): they are one
// file when their size and modification and change times agree to the nanosecond and at least
// one of them lies on an overlay or a FUSE file system, or when either can no longer be looked
// at. A missed pair costs space; a false one can cost the only copy. Files whose inode numbers
// all differ cost no system call. With a pool, its threads fold the classes side by side.
void FoldViewsOfOneFile(const FileCatalogue& catalogue, std::vector<ClassedRecord>& classed,
                        WorkerPool* pool = nullptr);

}  // namespace quorvane
