// The rows of one list control: byte strings (file-system names and paths) kept exactly as
// given, shown decoded as file names. Light enough to hold a million rows.
#pragma once

#include <QAbstractListModel>
#include <string>
#include <vector>

namespace quorvane {

class RowListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  void Append(std::string text);
  // Appends the whole batch in one insertion, so the view lays it out once.
  void AppendAll(std::vector<std::string> texts);
  void Clear();
  // A row that does not exist changes nothing.
  void Remove(int row);
  // The row's bytes as they were appended; empty for a row that does not exist.
  const std::string& Text(int row) const;

 private:
  std::vector<std::string> rows_;
};

}  // namespace quorvane
