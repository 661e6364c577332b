// The folder walk: fills FileCatalogue with one record per file below a folder, depth first, in
// the order in which each folder's listing delivers its entries.
#pragma once

#include <string_view>

#include "file_catalogue.h"

namespace quorvane {

// Walks folder (with or without one trailing "/"; relative texts are taken against
// ProgramFolder()) and appends a record for every entry that does not lead to a folder. Depth 0
// clears the catalogue first. Entries matching pattern ("*.*" or "" match every name) are
// taken. Folders that cannot be listed add nothing and the walk goes on.
// Returns 0, or the errno of listing the depth-0 folder when that failed.
int ScanFolder(FileCatalogue& catalogue, std::string_view folder, std::string_view pattern,
               int depth = 0);

}  // namespace quorvane
