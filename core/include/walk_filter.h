// SPDX-License-Identifier: GPL-3.0-or-later
// What a walk is told to leave out (folder_walk.h), in a header of its own so that the walk's
// passes and the matching of paths (walk_paths.h) read it without including the walk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvane {

// What a walk leaves out besides the entries its pattern does not take (the command line's
// filters). An entry left out is not recorded, a folder left out is not entered, and neither is
// counted as found.
struct WalkFilter {
  // fnmatch() patterns (no flags) matched against the name of every entry, file or folder.
  std::vector<std::string> names;
  // fnmatch() patterns (FNM_PATHNAME) matched against an entry's path below the walk's first
  // folder, "sub/name"; a pattern that begins with "/" against "/sub/name".
  std::vector<std::string> paths;
  // With names or paths, a link (to a file or a folder) is taken only when what it leads to lies
  // outside the walk's first folder and no component of its real path matches names: a target
  // inside that folder is found under its own path, where the patterns apply, and a link of
  // another name never leads past them into a folder they leave out (.git, build/). A link whose
  // target cannot be resolved is left out too.
  std::int64_t minSize = 0;          // files of fewer bytes are left out
  std::int64_t maxSize = INT64_MAX;  // files of more bytes are left out
};

}  // namespace quorvane
