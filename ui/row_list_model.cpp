// SPDX-License-Identifier: GPL-3.0-or-later
// Rows as bytes, decoded only for display: a name that is not valid UTF-8 still shows (its
// stray bytes as \xHH), while every operation keeps working on the original bytes.
#include "row_list_model.h"

#include <algorithm>

#include "display_text.h"

namespace quorvane {

int RowListModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) {
    return 0;
  }
  return source_ != nullptr ? shown_ : static_cast<int>(rows_.size());
}

QVariant RowListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) {
    return {};
  }
  if (role == Qt::DisplayRole) {
    return DisplayText(Text(index.row()));
  }
  if (role == Qt::ToolTipRole) {
    if (source_ == nullptr) {
      return DisplayText(Text(index.row()));
    }
    const std::int64_t row = SourceRow(index.row());
    return row >= 0 ? source_->RowToolTip(row) : QString();
  }
  return {};
}

Qt::ItemFlags RowListModel::flags(const QModelIndex& index) const {
  // Selectable but never editable, draggable or checkable.
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void RowListModel::Append(std::string text) {
  if (source_ != nullptr || rows_.size() >= static_cast<std::size_t>(kMostRows)) {
    return;
  }
  const int row = static_cast<int>(rows_.size());
  beginInsertRows(QModelIndex(), row, row);
  rows_.push_back(std::move(text));
  endInsertRows();
}

void RowListModel::Clear() {
  beginResetModel();
  rows_.clear();
  rows_.shrink_to_fit();
  source_ = nullptr;
  shown_ = 0;
  endResetModel();
}

std::string RowListModel::Text(int row) const {
  if (row < 0 || row >= rowCount()) {
    return {};
  }
  if (source_ == nullptr) {
    return rows_[static_cast<std::size_t>(row)];
  }
  const std::int64_t sourceRow = SourceRow(row);
  return sourceRow >= 0 ? source_->RowText(sourceRow) : std::string();
}

std::int64_t RowListModel::SourceRow(int row) const {
  if (removing_.empty()) {
    return row;
  }
  // The row as numbered before the loss: past the ranges already announced...
  std::int64_t before = row;
  for (std::size_t i = removing_.size() - announced_; i < removing_.size(); ++i) {
    if (before >= removing_[i].first) {
      before += removing_[i].end - removing_[i].first;
    }
  }
  // ...then as the source numbers it now, after every range.
  std::int64_t now = before;
  for (const RowRange& range : removing_) {
    if (before >= range.end) {
      now -= range.end - range.first;
    } else if (before >= range.first) {
      return -1;  // in a range whose removal is being announced
    }
  }
  return now;
}

void RowListModel::ShowSource(const RowSource* source, std::int64_t mostRows) {
  beginResetModel();
  rows_.clear();
  rows_.shrink_to_fit();
  source_ = source;
  mostRows_ = std::clamp<std::int64_t>(mostRows, 0, kMostRows);
  shown_ = source != nullptr ? static_cast<int>(std::min(source->RowCount(), mostRows_)) : 0;
  endResetModel();
}

void RowListModel::BeginSourceChange() {
  beginResetModel();
}

void RowListModel::SourceRowsRemoved(const std::vector<RowRange>& ranges) {
  if (source_ == nullptr || ranges.empty()) {
    return;
  }
  std::int64_t lost = 0;
  for (const RowRange& range : ranges) {
    lost += range.end - range.first;
  }
  if (source_->RowCount() + lost != shown_) {
    // Rows beyond the shown ones move up into view: one step.
    BeginSourceChange();
    EndSourceChange();
    return;
  }
  removing_ = ranges;
  announced_ = 0;
  for (auto range = ranges.rbegin(); range != ranges.rend(); ++range) {
    beginRemoveRows(QModelIndex(), static_cast<int>(range->first),
                    static_cast<int>(range->end - 1));
    shown_ -= static_cast<int>(range->end - range->first);
    ++announced_;
    endRemoveRows();
  }
  removing_.clear();
  announced_ = 0;
}

void RowListModel::EndSourceChange() {
  shown_ = source_ != nullptr ? static_cast<int>(std::min(source_->RowCount(), mostRows_)) : 0;
  endResetModel();
}

}  // namespace quorvane
