// SPDX-License-Identifier: GPL-3.0-or-later
// A report of quorvane-find --format groups read back: what quorvane-rm --groups and
// quorvane-link --groups act on (the plan, clean_up_plan.h, chooses the file that stays).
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

}  // namespace quorvane
