// SPDX-License-Identifier: GPL-3.0-or-later
// The folder walk: fills FileCatalogue with one record per file below a folder, depth first, in
// the order in which each folder's listing delivers its entries.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "file_catalogue.h"
#include "scan_progress.h"
#include "walk_filter.h"
#include "walk_outcomes.h"

namespace quorvane {

// Walks folder (with or without one trailing "/"; relative texts are taken against
// ProgramFolder() and kept relative in the records, and name no folder when ProgramFolder() is
// unknown) into the catalogue, which it clears first: a record for every entry that does not
// lead to a folder: size is the whole length and id the device and inode of what the entry leads
// to, links followed (0 and {0, 0} for a dangling link or an entry that cannot be stat()ed);
// neverRead is set for a file on a kernel file system; folder is the level's folder text, name
// the entry's bytes. filter, if given, leaves out more (WalkFilter).
//
// An entry leading to a folder is walked in its place, with these exceptions, each counted in
// progress by its cause: a folder reached through a link (on any part of its path) that an
// earlier path in walk order already reached through a link; a folder already on the way down
// from the walk's first folder; a folder on a kernel file system; one whose search text would
// pass SearchTextLimit (walk_paths.h); one that cannot be listed or entered. A lack of file
// descriptors is waited out, never a reason to leave a folder out, so the catalogue is the
// same on every run.
//
// Returns 0, or why folder itself could not be walked: the errno of listing it (ENOENT for the
// empty text, ENAMETOOLONG when its search text is too long, EACCES when it may be listed but
// not entered) or KernelFileSystemFolder; CatalogueFull (see there); ENOMEM when memory ran out,
// with the catalogue cleared, since a walk never ends the process. progress, if given, receives
// the counts of the walk as it goes (filesFound and foldersFound end at the records and folders
// of the result; the folders left out are counted when the listing is over) and is checked for
// a stop between entries; a stopped walk returns Cancelled and leaves the catalogue as it was.
//
// So that its threads can each hold a folder open, the walk raises the process's soft limit on
// open files to its hard limit (RaiseSoftOpenFileLimit, once per process); the limit stays
// raised afterwards.
int ScanFolder(FileCatalogue& catalogue, std::string_view folder, ScanProgress* progress = nullptr,
               const WalkFilter* filter = nullptr);

// What a walk does with the memory its listing threads freed. Given back to the system, a search's
// peak holds no more than it uses, since the threads' malloc arenas are not the ones the pass after
// the walk takes from. But the free pages of every arena go back with them, and a search that
// follows a search (the window's F5) takes and faults them in anew, in its walk and in its pass:
// on 200,000 files, 19 MB of pages and a sixth of a warm rescan's time, against 1 MB of peak. A
// rescan keeps them, for the F5 after it.
enum class FreedMemory { kGiveBack, kKeep };

// ScanFolder with what no program varies, for the search's further start folders, benchmarks
// and tests: only the entries whose names match pattern are taken ("*.*" and "" match every
// name; the pattern is part of the search text that SearchTextLimit bounds); append puts the
// records behind the catalogue's current one instead of clearing it first; threads is the
// number of listing threads (0: the walk's own choice; 1: the calling thread alone). The
// catalogue comes out the same for every count. times, if given, receives for every record the
// walk adds, at its position, the times the walk's stat() saw ({0, 0} where it could not stat);
// only for a walk whose records go behind the catalogue's last one (a fresh catalogue, or the
// last record current), as a search's do.
int ScanFolderWithThreads(FileCatalogue& catalogue, std::string_view folder,
                          std::string_view pattern, bool append, int threads,
                          ScanProgress* progress = nullptr, const WalkFilter* filter = nullptr,
                          std::vector<FileTimes>* times = nullptr,
                          FreedMemory freed = FreedMemory::kGiveBack);

}  // namespace quorvane
