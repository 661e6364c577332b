// SPDX-License-Identifier: GPL-3.0-or-later
// The rows of the clean-up view's three lists as views of its groups and plan: nothing is
// copied per row, each row's text is made when the row is painted or read. A row's text says in
// words what the plan does with it ("bleibt erhalten", "wird entfernt"), so that a screen reader
// hears it as the eye sees it; its tooltip holds the whole paths.
#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "clean_up_groups.h"
#include "german_figures.h"
#include "planned_groups.h"
#include "row_list_model.h"

namespace quorvane {

// What the plan does with a file, in words.
QString RoleText(PlanRole role);
inline constexpr std::uint32_t kNoGroup = UINT32_MAX;

// Row k is the group shown[k].
class GroupRows : public RowSource {
 public:
  GroupRows(const CleanUpGroups& groups, const PlannedGroups& plan,
            const std::vector<std::uint32_t>& shown)
      : groups_(groups), plan_(plan), shown_(shown) {}

  std::int64_t RowCount() const override { return static_cast<std::int64_t>(shown_.size()); }
  std::string RowText(std::int64_t row) const override;
  QString RowToolTip(std::int64_t row) const override;
  // The row without the space its copies take (which follows from its count and size), for a
  // list too narrow for the whole row.
  QString ShorterText(std::int64_t row) const;
  // Every path of the group, one a line.
  QString Paths(std::int64_t row) const;

 private:
  std::string Text(std::int64_t row, bool whole) const;

  const CleanUpGroups& groups_;
  const PlannedGroups& plan_;
  const std::vector<std::uint32_t>& shown_;
};

// Row k is file k of one group: what the plan does with it, its folder and name, size and time.
class FileRows : public RowSource {
 public:
  FileRows(const CleanUpGroups& groups, const PlannedGroups& plan, const Ending& ending)
      : groups_(groups), plan_(plan), ending_(ending) {}

  // The group shown; kNoGroup for none.
  void SetGroup(std::uint32_t group) { group_ = group; }
  std::uint32_t group() const { return group_; }

  std::int64_t RowCount() const override;
  std::string RowText(std::int64_t row) const override;
  QString RowToolTip(std::int64_t row) const override;

 private:
  // The file's modification time (CleanUpGroups::ModifiedAt's form).
  std::int64_t ModifiedAt(std::uint32_t file) const;

  const CleanUpGroups& groups_;
  const PlannedGroups& plan_;
  const Ending& ending_;  // the ending chosen, for the words of a refusal
  std::uint32_t group_ = kNoGroup;
};

// Row k is folder pair k: "Bilder/2019 ⇄ Sicherung/2019: 212 Dateien, 1,8 GiB".
class FolderPairRows : public RowSource {
 public:
  explicit FolderPairRows(const CleanUpGroups& groups) : groups_(groups) {}

  std::int64_t RowCount() const override {
    return static_cast<std::int64_t>(groups_.FolderPairs().size());
  }
  std::string RowText(std::int64_t row) const override;
  QString RowToolTip(std::int64_t row) const override;

 private:
  const CleanUpGroups& groups_;
};

}  // namespace quorvane
