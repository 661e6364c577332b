// SPDX-License-Identifier: GPL-3.0-or-later
// A report of quorvane-find --format groups read back, and the rules that choose which file of
// each class stays: what quorvane-rm --groups and quorvane-link --groups act on.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// One class of the report: its files' paths with the escapes undone, in the report's order.
using ReportClass = std::vector<std::string>;

struct ReportReading {
  std::vector<ReportClass> classes;  // each of two or more files
  // Empty when the report was read whole; else why not (German), with the line number.
  std::string fault;
};

// Reads a groups report: paths one per line, escaped as quorvane-find writes them, classes
// ended by an empty line (or the end of the report). Classes of one file are dropped. An
// unknown escape, "\x00", a TAB (a line of the pairs form) or a read error make the report
// unreadable: fault says where, and nothing of it should be acted on.
ReportReading ReadGroupReport(std::FILE* stream);

// Which file of a class stays.
struct KeepRule {
  enum class Kind { kFirst, kNewest, kOldest, kShortest, kIn };
  Kind kind = Kind::kFirst;
  std::string folder;  // for kIn: absolute, without a trailing "/" (but "/" itself)
};

// "first", "newest", "oldest", "shortest" or "in:ORDNER" (a relative ORDNER from the working
// folder); nullopt for anything else, or an ORDNER when the working folder is unknown.
std::optional<KeepRule> ParseKeepRule(std::string_view text);

// Whether path lies below folder (KeepRule::folder).
bool Below(std::string_view path, std::string_view folder);

// What a rule decided for one class.
struct KeepChoice {
  int kept = -1;                // index of the file that stays and is acted against; -1: none
  std::vector<bool> untouched;  // per file: never acted on (the kept file, every file in:)
  std::string leftAlone;        // why the class is left alone (German); empty: act on it
};

// Applies rule to the files of one class (absolute paths), looking at them now: newest and
// oldest by modification time, equal times keeping the earlier file; shortest by the length of
// the path, equal lengths keeping the earlier; in: the files below the folder stay (by their
// path's text, or on disk: a path through a link or a bind mount into the folder counts, and so
// does a link to a file in it), and the others are acted on against the first of them. A class
// whose kept file is gone, is no regular file or no longer has the size of the other files is
// left alone, as is a class without a file below the in: folder.
KeepChoice ChooseKept(const KeepRule& rule, const ReportClass& files);

}  // namespace quorvane
