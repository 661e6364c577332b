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
    return source_ != nullptr ? source_->RowToolTip(index.row()) : DisplayText(Text(index.row()));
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

void RowListModel::AppendAll(std::vector<std::string> texts) {
  if (source_ != nullptr || texts.empty()) {
    return;
  }
  texts.resize(std::min(texts.size(), static_cast<std::size_t>(kMostRows) - rows_.size()));
  const int first = static_cast<int>(rows_.size());
  beginInsertRows(QModelIndex(), first, first + static_cast<int>(texts.size()) - 1);
  if (rows_.empty()) {
    rows_ = std::move(texts);
  } else {
    rows_.insert(rows_.end(), std::make_move_iterator(texts.begin()),
                 std::make_move_iterator(texts.end()));
  }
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

void RowListModel::Remove(int row) {
  if (source_ != nullptr || row < 0 || row >= static_cast<int>(rows_.size())) {
    return;
  }
  beginRemoveRows(QModelIndex(), row, row);
  rows_.erase(rows_.begin() + row);
  endRemoveRows();
}

std::string RowListModel::Text(int row) const {
  if (row < 0 || row >= rowCount()) {
    return {};
  }
  return source_ != nullptr ? source_->RowText(row) : rows_[static_cast<std::size_t>(row)];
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

void RowListModel::EndSourceChange() {
  shown_ = source_ != nullptr ? static_cast<int>(std::min(source_->RowCount(), mostRows_)) : 0;
  endResetModel();
}

}  // namespace quorvane
