// SPDX-License-Identifier: GPL-3.0-or-later
// Carrying out a clean-up plan (clean_up_plan.h): every action through ActOnDuplicate against
// its group's kept file, with the undo record of each file done, stopping between files when
// asked. Meant for a worker thread: the counts can be read from another thread meanwhile.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "clean_up_plan.h"
#include "safe_delete.h"
#include "scan_progress.h"
#include "undo.h"

namespace quorvane {

// What became of one file of the plan.
struct CleanUpOutcome {
  std::size_t group = 0;
  std::size_t file = 0;  // index into the group's files
  // ActOnDuplicate's answer; for a refusal of the plan (not tried) the refusal's outcome.
  ActResult outcome;
  bool refusedAhead = false;  // a refusal of the plan, with refusal saying why
  PlanRefusal refusal;
  std::int64_t bytes = 0;  // freed, when done
  UndoRecord undo;         // when done: what UndoAction needs to put the file back
};

// Raised as the work goes on, for a progress display on another thread.
struct CleanUpCounts {
  std::atomic<std::int64_t> filesDone{0};
  std::atomic<std::int64_t> bytesDone{0};
  std::atomic<std::int64_t> filesRefused{0};  // by the guard or ahead by the plan
  std::atomic<std::int64_t> filesTried{0};    // actions tried, whatever their answer
};

struct CleanUpResult {
  std::vector<CleanUpOutcome> outcomes;  // in the plan's order: refusals ahead and actions tried
  std::int64_t filesDone = 0;
  std::int64_t bytesFreed = 0;
  bool stopped = false;  // a stop was asked for; the files after the last outcome are untouched
};

// Carries out plan (one PlanGroup per group of groups, as PlanCleanUp made it) with ending. A
// stop asked of progress is seen between files and during each comparison: every file is then
// done or untouched. Groups left alone are passed over.
CleanUpResult CarryOutPlan(const std::vector<PlanGroupFiles>& groups,
                           const std::vector<PlanGroup>& plan, Ending ending,
                           ScanProgress* progress = nullptr, CleanUpCounts* counts = nullptr);

// Undoes every file done by result, the last first; one answer per outcome (kDone for
// outcomes that were not done, untouched).
std::vector<UndoAnswer> UndoCleanUp(const CleanUpResult& result);

}  // namespace quorvane
