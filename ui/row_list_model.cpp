// Rows as bytes, decoded only for display: a name that is not valid UTF-8 still shows (its
// stray bytes as \xHH), while every operation keeps working on the original bytes.
#include "row_list_model.h"

#include "display_text.h"

namespace quorvane {

int RowListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant RowListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) {
    return {};
  }
  if (role == Qt::DisplayRole) {
    const std::string& text = rows_[static_cast<std::size_t>(index.row())];
    return DisplayText(text);
  }
  return {};
}

Qt::ItemFlags RowListModel::flags(const QModelIndex& index) const {
  // Selectable but never editable, draggable or checkable.
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void RowListModel::Append(std::string text) {
  const int row = static_cast<int>(rows_.size());
  beginInsertRows(QModelIndex(), row, row);
  rows_.push_back(std::move(text));
  endInsertRows();
}

void RowListModel::AppendAll(std::vector<std::string> texts) {
  if (texts.empty()) {
    return;
  }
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
  endResetModel();
}

void RowListModel::Remove(int row) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) {
    return;
  }
  beginRemoveRows(QModelIndex(), row, row);
  rows_.erase(rows_.begin() + row);
  endRemoveRows();
}

const std::string& RowListModel::Text(int row) const {
  static const std::string none;
  if (row < 0 || row >= static_cast<int>(rows_.size())) {
    return none;
  }
  return rows_[static_cast<std::size_t>(row)];
}

}  // namespace quorvane
