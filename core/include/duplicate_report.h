// SPDX-License-Identifier: GPL-3.0-or-later
// The class reports of quorvane-find (--format groups and --format json) read back and written:
// what quorvane-rm --groups and quorvane-link --groups act on, what the window's clean-up opens
// (a report made on another machine, reached here through its mount) and what it saves. A report
// is only a list of paths: before anything is done, the plan (clean_up_plan.h) looks at each
// file as it is now, and every action still goes through ActOnDuplicate against its group's kept
// file, so that a stale report never removes a file whose twin is gone or changed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "clean_up_plan.h"

namespace quorvane {

// One class of identical files: the paths with the escapes undone, in the report's order.
struct ReportGroup {
  std::int64_t size = -1;  // each file's size as the report says; -1 in a groups report
  std::vector<std::string> files;
};

enum class ReportFormat {
  kGroups,  // paths one per line, escaped, an empty line after each class
  kJson,    // one line {"size": BYTES, "files": ["PATH", ...]} per class, each PATH escaped
};

struct ReportReading {
  ReportFormat format = ReportFormat::kGroups;
  std::vector<ReportGroup> groups;  // each of two or more files
  // Empty when the report was read whole; else why not (German), with the line number.
  std::string fault;
};

// Reads a report of either form; a report whose first line that is not empty begins with "{" (after
// white space) is JSON. Relative paths are taken from the working folder. Classes of one file are
// dropped. An unknown escape, "\x00", a TAB in a groups line (a line of the pairs form), a line
// that is no class in JSON, or a read error make the report unreadable: fault says where, and
// nothing of it should be acted on.
ReportReading ReadReport(std::FILE* stream);
// The same from the file at path (fault also when it cannot be opened).
ReportReading ReadReportFile(const std::string& path);

// Appends group in format, as quorvane-find writes it.
void AppendReportGroup(std::string& out, const ReportGroup& group, ReportFormat format);

// Writes groups in format to the file at path: into a new file beside it first, which then takes
// the name, so that a failed write never leaves half a report under it. 0, or an errno.
int WriteReportFile(const std::string& path, const std::vector<ReportGroup>& groups,
                    ReportFormat format);

// The group's files as they are now (LookAtFile), for the plan.
PlanGroupFiles LookAtGroup(const ReportGroup& group);

}  // namespace quorvane
