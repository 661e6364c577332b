// SPDX-License-Identifier: GPL-3.0-or-later
// The folder walk's path rules.
#include "walk_paths.h"

#include <fnmatch.h>

#include "folder_walk.h"
#include "posix_file.h"

namespace quorvane {

// Derives from the starting folder the text that records carry and the path to list, and matches
// entry names and relative paths against fnmatch() patterns. Nothing is kept between calls except
// the pattern inside a NamePattern. One matching filter pattern is enough to leave an entry out.
std::optional<WalkStart> StartOfWalk(std::string_view folder) {
  if (folder.empty()) {
    return std::nullopt;
  }
  WalkStart start;
  const bool slash = folder.back() == '/';
  start.folderText.assign(folder.substr(0, folder.size() - (slash ? 1 : 0)));
  // Only "/" itself empties the text; it is the root, never a folder relative to the program.
  start.listPath = start.folderText.empty() ? std::string("/") : ResolvePath(start.folderText);
  return start;
}

// "/data" with "*.txt" gives 5 + 1 + 5 = 11; an empty folder text with an empty pattern gives 0 +
// 0 + 3 = 3.
std::size_t SearchTextLength(std::string_view folderText, std::string_view pattern) {
  const bool addSlash = !folderText.empty() && folderText.back() != '/';
  return folderText.size() + (addSlash ? 1 : 0) + (pattern.empty() ? 3 : pattern.size());
}

std::string SubfolderText(std::string_view folderText, std::string_view name) {
  return JoinedPath(folderText, name);
}

NamePattern::NamePattern(std::string_view pattern)
    : pattern_(pattern), everything_(pattern.empty() || pattern == "*.*") {}

bool NamePattern::Matches(const char* name) const {
  // Names reach fnmatch() only when the pattern is neither empty nor "*.*".
  return everything_ || ::fnmatch(pattern_.c_str(), name, 0) == 0;
}

bool LeavesOutName(const WalkFilter& filter, const char* name) {
  for (const std::string& pattern : filter.names) {
    if (::fnmatch(pattern.c_str(), name, 0) == 0) {
      return true;
    }
  }
  return false;
}

bool LeavesOutPath(const WalkFilter& filter, std::string_view below) {
  if (filter.paths.empty()) {
    return false;
  }
  const std::string relative(below);
  const std::string rooted = "/" + relative;
  for (const std::string& pattern : filter.paths) {
    // The leading "/" ties a pattern to the top: "/tmp" matches the entry "tmp" through "/tmp",
    // but not "a/tmp". Reading front() requires that no pattern is empty.
    const std::string& text = pattern.front() == '/' ? rooted : relative;
    if (::fnmatch(pattern.c_str(), text.c_str(), FNM_PATHNAME) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace quorvane
