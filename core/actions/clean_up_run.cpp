// SPDX-License-Identifier: GPL-3.0-or-later
// Carrying out a clean-up plan file by file, and undoing it.
#include "clean_up_run.h"

namespace quorvane {

// Carries out a finished plan group by group and can take the result back. Refusals known from the
// plan and files actually tried both become entries in the result's outcomes, and a completed
// action keeps its undo record there. The undoing walks that same list from its end.
CleanUpResult CarryOutPlan(const std::vector<PlanGroupFiles>& groups,
                           const std::vector<PlanGroup>& plan, Ending ending,
                           ScanProgress* progress, CleanUpCounts* counts) {
  CleanUpResult result;
  constexpr auto relaxed = std::memory_order_relaxed;
  // plan[g] belongs to groups[g], and its file indices point into that group's files, so both
  // lists must keep the order they were planned in.
  for (std::size_t g = 0; g < plan.size() && g < groups.size() && !result.stopped; ++g) {
    const PlanGroup& group = plan[g];
    if (!group.kept) {
      continue;
    }
    const std::vector<PlanFile>& files = groups[g].files;
    const std::string& kept = files[*group.kept].path;
    for (const PlanRefusal& refusal : group.refused) {
      CleanUpOutcome& outcome = result.outcomes.emplace_back();
      outcome.group = g;
      outcome.file = refusal.file;
      outcome.outcome = refusal.outcome;
      outcome.refusedAhead = true;
      outcome.refusal = refusal;
      if (counts != nullptr) {
        counts->filesRefused.fetch_add(1, relaxed);
      }
    }
    for (const PlanAction& action : group.actions) {
      if (progress != nullptr && progress->ShouldStop()) {
        result.stopped = true;
        break;
      }
      CleanUpOutcome outcome;
      outcome.group = g;
      outcome.file = action.file;
      outcome.outcome =
          ActOnDuplicate(ending, files[action.file].path, kept, progress, {}, &outcome.undo);
      // A cancelled action gets no entry and does not count as tried; the outcomes before it stay,
      // so a stopped run can still be undone.
      if (outcome.outcome.outcome == ActOutcome::kCancelled) {
        result.stopped = true;
        break;
      }
      if (counts != nullptr) {
        counts->filesTried.fetch_add(1, relaxed);
      }
      if (outcome.outcome.done()) {
        outcome.bytes = action.bytes;
        ++result.filesDone;
        result.bytesFreed += action.bytes;
        if (counts != nullptr) {
          counts->filesDone.fetch_add(1, relaxed);
          counts->bytesDone.fetch_add(action.bytes, relaxed);
        }
      } else {
        // Drops whatever a failed action left in the record, so that an entry that is not done
        // carries nothing to undo.
        outcome.undo = UndoRecord();
        if (counts != nullptr) {
          counts->filesRefused.fetch_add(1, relaxed);
        }
      }
      result.outcomes.push_back(std::move(outcome));
    }
  }
  return result;
}

std::vector<UndoAnswer> UndoCleanUp(const CleanUpResult& result) {
  std::vector<UndoAnswer> answers(result.outcomes.size());
  // The test comes before the decrement, so the unsigned index runs from size - 1 down to 0 and an
  // empty list is skipped. Entries that were not done keep a default answer, so answers[i] always
  // matches outcomes[i].
  for (std::size_t i = result.outcomes.size(); i-- > 0;) {
    if (!result.outcomes[i].refusedAhead && result.outcomes[i].outcome.done()) {
      answers[i] = UndoAction(result.outcomes[i].undo);
    }
  }
  return answers;
}

}  // namespace quorvane
