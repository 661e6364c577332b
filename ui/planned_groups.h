// SPDX-License-Identifier: GPL-3.0-or-later
// The clean-up view's plan: the core's one plan (clean_up_plan.h in core) of every group under
// the user's rule and own choices, over the files as they were looked at. The view shows it and
// the action carries it out; neither decides anything of its own. Looking and planning run on
// the worker thread and hand their results over whole, so that the window, which keeps painting
// meanwhile, never reads a half-made plan.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "clean_up_groups.h"
#include "clean_up_plan.h"
#include "scan_progress.h"

namespace quorvane {

class PlannedGroups {
 public:
  // Every file of groups as it is now (LookAtFile), group by group in their order; progress, if
  // given, is checked for a stop between files and counts them in filesDone. nullopt when
  // stopped.
  static std::optional<std::vector<PlanGroupFiles>> LookAt(const CleanUpGroups& groups,
                                                           ScanProgress* progress = nullptr);
  // The plan of every group of looked: rule, and per group the file the user chose to stay (an
  // index into the group), where chosen.
  static std::vector<PlanGroup> PlanOf(const std::vector<PlanGroupFiles>& looked,
                                       const KeepRule& rule,
                                       const std::vector<std::optional<std::size_t>>& keeps);

  void SetLooked(std::vector<PlanGroupFiles> looked);
  void SetPlan(std::vector<PlanGroup> plan);
  bool Looked() const { return looked_.has_value(); }
  bool Planned() const { return planned_; }
  const std::vector<PlanGroupFiles>& looked() const { return *looked_; }

  // The plan of group g; nullptr before the first plan.
  const PlanGroup* Of(std::uint32_t g) const { return g < plan_.size() ? &plan_[g] : nullptr; }
  // What becomes of a file of groups; kLeft before the first plan.
  PlanRole RoleOf(const CleanUpGroups& groups, std::uint32_t file) const;
  // The German reason a file is refused ahead; "" for any other file.
  std::string RefusalOf(const CleanUpGroups& groups, std::uint32_t file, Ending ending) const;
  const PlanTotals& totals() const { return totals_; }

 private:
  std::optional<std::vector<PlanGroupFiles>> looked_;
  std::vector<PlanGroup> plan_;
  bool planned_ = false;
  PlanTotals totals_;
};

}  // namespace quorvane
