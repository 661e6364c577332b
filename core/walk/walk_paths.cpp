// SPDX-License-Identifier: GPL-3.0-or-later
// The folder walk's path rules.
#include "walk_paths.h"

#include <fnmatch.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>

#include "posix_file.h"
#include "walk_filter.h"

namespace quorvane {

// Splits the walk's starting folder into a text for records and a path for listing, measures and
// joins folder texts, and decides by fnmatch() which entries a pattern takes or a filter leaves
// out. The functions share no state and only read the filter. The link check resolves the link
// first, then runs the name check on the parts of the real path.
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
  // The shortcut matters for "*.*": fnmatch() would refuse a name without a dot.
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
    const std::string& text = pattern.front() == '/' ? rooted : relative;
    if (::fnmatch(pattern.c_str(), text.c_str(), FNM_PATHNAME) == 0) {
      return true;
    }
  }
  return false;
}

bool LeavesOutLink(const WalkFilter& filter, std::string_view startReal,
                   const std::string& linkPath) {
  // Without patterns nothing is resolved, so even a dangling link stays in.
  if (filter.names.empty() && filter.paths.empty()) {
    return false;
  }
  char* resolved = ::realpath(linkPath.c_str(), nullptr);
  if (resolved == nullptr) {
    return true;  // nothing tells what it leads to, so nothing tells that the patterns allow it
  }
  const std::string real(resolved);
  std::free(resolved);
  // The character after the prefix must be "/": with startReal "/data", "/data/x" is inside and
  // "/database" is not.
  const bool inside =
      real == startReal || (real.size() > startReal.size() && real.starts_with(startReal) &&
                            (startReal == "/" || real[startReal.size()] == '/'));
  if (inside) {
    return true;
  }
  // For "/mnt/cache" this tests "mnt", then "cache"; there find() gives npos, min() cuts it to the
  // size, and the loop ends.
  for (std::size_t at = 1; at < real.size();) {
    const std::size_t end = std::min(real.find('/', at), real.size());
    if (LeavesOutName(filter, real.substr(at, end - at).c_str())) {
      return true;
    }
    at = end + 1;
  }
  return false;
}

}  // namespace quorvane
