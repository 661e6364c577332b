// SPDX-License-Identifier: GPL-3.0-or-later
// The path rules of the folder walk: each level's folder text (what its records carry), the path
// it is listed from, its search text with the length limit, and which entry names the pattern
// takes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// A level whose search text would be longer than this is not listed, so that every path the
// walk hands on stays short. (Links that lead back into the way down are stopped by the walk's
// own check, not by this limit.)
inline constexpr std::size_t SearchTextLimit = 254;

struct WalkStart {
  std::string folderText;  // carried by the records of the first level
  std::string listPath;    // where that level is listed from
};

// Where a walk of folder begins. Exactly one trailing "/" is dropped, so "/data/" and "/data"
// start alike and "/" gives the empty folder text, whose records read "/name", while "/" itself
// is listed. Relative texts are listed against ProgramFolder() but keep their relative folder
// text; while ProgramFolder() is unknown they name no folder (ResolvePath). An empty folder names
// no folder at all: no walk (nullopt), so that nothing is ever listed relative to where the program
// happens to be.
std::optional<WalkStart> StartOfWalk(std::string_view folder);

// The length of a level's search text: the folder text, then "/" unless it is empty or already
// ends in one, then the pattern ("*.*" for the empty pattern).
std::size_t SearchTextLength(std::string_view folderText, std::string_view pattern);

// The folder text of a subfolder: the parent's text, "/", the entry's name.
std::string SubfolderText(std::string_view folderText, std::string_view name);

// The entry names a pattern takes: "*.*" and "" take every name, names without a dot and
// names starting with one included; any other pattern is an fnmatch() pattern without flags.
class NamePattern {
 public:
  explicit NamePattern(std::string_view pattern);
  bool Matches(const char* name) const;

 private:
  std::string pattern_;
  bool everything_ = false;
};

struct WalkFilter;

// Whether filter leaves out an entry of this name (WalkFilter::names).
bool LeavesOutName(const WalkFilter& filter, const char* name);
// Whether filter leaves out the entry whose path below the walk's first folder is below
// (WalkFilter::paths).
bool LeavesOutPath(const WalkFilter& filter, std::string_view below);

// Whether filter leaves out the link at linkPath (WalkFilter): startReal is the real path of the
// walk's first folder.
bool LeavesOutLink(const WalkFilter& filter, std::string_view startReal,
                   const std::string& linkPath);

}  // namespace quorvane
