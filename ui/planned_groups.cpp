// SPDX-License-Identifier: GPL-3.0-or-later
// The files of the view's groups as the core's plan takes them, and the plan over them.
#include "planned_groups.h"

namespace quorvane {

// Looking and planning are static and touch no stored state; SetLooked and SetPlan then store
// their results, in that order, since SetLooked drops any plan. RoleOf and RefusalOf turn a file's
// number across all groups into its place within its group and read the stored plan there. They
// therefore need the same groups the plan was made from.
std::optional<std::vector<PlanGroupFiles>> PlannedGroups::LookAt(const CleanUpGroups& groups,
                                                                 ScanProgress* progress) {
  std::vector<PlanGroupFiles> looked(groups.GroupCount());
  for (std::uint32_t g = 0; g < groups.GroupCount(); ++g) {
    const CleanUpGroups::Group& group = groups.group(g);
    looked[g].size = group.planSize;
    looked[g].files.reserve(group.count);
    for (std::uint32_t f = group.first; f < group.first + group.count; ++f) {
      // A stop discards the groups already looked at, so a caller gets all of them or none.
      if (progress != nullptr && progress->ShouldStop()) {
        return std::nullopt;
      }
      looked[g].files.push_back(LookAtFile(groups.Path(f)));
      if (progress != nullptr) {
        progress->filesDone.fetch_add(1, std::memory_order_relaxed);
      }
    }
  }
  return looked;
}

std::vector<PlanGroup> PlannedGroups::PlanOf(const std::vector<PlanGroupFiles>& looked,
                                             const KeepRule& rule,
                                             const std::vector<std::optional<std::size_t>>& keeps) {
  return PlanCleanUp(looked, rule, keeps);
}

void PlannedGroups::SetLooked(std::vector<PlanGroupFiles> looked) {
  looked_ = std::move(looked);
  // The old plan's indexes belong to the old files; without it, RoleOf answers kLeft until the
  // next SetPlan.
  plan_.clear();
  planned_ = false;
  totals_ = {};
}

void PlannedGroups::SetPlan(std::vector<PlanGroup> plan) {
  plan_ = std::move(plan);
  // A flag of its own, because a plan over no groups is empty yet made.
  planned_ = true;
  totals_ = TotalsOf(plan_);
}

PlanRole PlannedGroups::RoleOf(const CleanUpGroups& groups, std::uint32_t file) const {
  const std::uint32_t g = groups.GroupOf(file);
  const PlanGroup* plan = Of(g);
  // With a group starting at file 10, file 12 has place 2.
  const std::size_t at = file - groups.group(g).first;
  return plan != nullptr && at < plan->roles.size() ? plan->roles[at] : PlanRole::kLeft;
}

std::string PlannedGroups::RefusalOf(const CleanUpGroups& groups, std::uint32_t file,
                                     Ending ending) const {
  const std::uint32_t g = groups.GroupOf(file);
  const PlanGroup* plan = Of(g);
  if (plan == nullptr) {
    return {};
  }
  const std::size_t at = file - groups.group(g).first;
  for (const PlanRefusal& refusal : plan->refused) {
    if (refusal.file == at) {
      return PlanRefusalReason(refusal, ending);
    }
  }
  return {};
}

}  // namespace quorvane
