// The folder walk: fills FileCatalogue with one record per file below a folder, depth first, in
// the order in which each folder's listing delivers its entries.
#pragma once

#include <string_view>

#include "file_catalogue.h"
#include "scan_progress.h"

namespace quorvane {

// Walks folder (with or without one trailing "/"; relative texts are taken against
// ProgramFolder() and kept relative in the records) and appends a record for every entry that
// does not lead to a folder: size is the whole length and id the device and inode of what the
// entry leads to, links followed (0 and {0, 0} for a dangling link or an entry that cannot be
// stat()ed); folder is the level's folder text, name the entry's bytes. An entry leading to a
// folder, through a link too, is walked in its place. Depth 0 clears the catalogue first. Entries
// matching pattern ("*.*" or "" match every name) are taken. Folders that cannot be listed add
// nothing and the walk goes on; a folder already on the way down from the walk's first folder
// (reached again through a link) is not entered again, nor one whose search text would pass
// SearchTextLimit (walk_texts.h). Returns 0, or the errno of listing folder
// itself when that failed (ENOENT for the empty text, ENAMETOOLONG when its search text is too
// long). progress, if given, receives the counts of the walk and is checked for a stop; a
// stopped walk returns Cancelled and leaves the catalogue as it was.
int ScanFolder(FileCatalogue& catalogue, std::string_view folder, std::string_view pattern,
               int depth = 0, ScanProgress* progress = nullptr);

// ScanFolder with a given number of listing threads; 1 walks on the calling thread alone. The
// catalogue comes out the same for every count. ScanFolder chooses the count by itself; this
// exists for benchmarks and for tests that hold the parallel walk to the sequential one.
int ScanFolderWithThreads(FileCatalogue& catalogue, std::string_view folder,
                          std::string_view pattern, int depth, int threads,
                          ScanProgress* progress = nullptr);

}  // namespace quorvane
