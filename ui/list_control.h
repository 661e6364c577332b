// A list control: one column of byte rows, single selection, rows in the order appended. It
// reports only what the user does to it (a click on a row, a keyboard move of the selection,
// a double-click), never a change made through its operations.
#pragma once

#include <QListView>
#include <string>

#include "row_list_model.h"

namespace quorvane {

class ListControl : public QListView {
  Q_OBJECT

 public:
  explicit ListControl(QWidget* parent);

  RowListModel& rows() { return rows_; }
  const RowListModel& rows() const { return rows_; }

  int SelectedRow() const;  // -1 when no row is selected
  // Selects the row and scrolls it into view; raises nothing.
  void SelectRow(int row);
  // Removes the row; when it was the selected one, no row is selected afterwards.
  void RemoveRow(int row);

 signals:
  // Once per user action: a left press on a row (the selected one included), a keyboard move
  // that changes the selected row, or a double-click on a row.
  void UserAction();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void updateGeometries() override;
  QItemSelectionModel::SelectionFlags selectionCommand(
      const QModelIndex& index, const QEvent* event = nullptr) const override;

 private:
  RowListModel rows_;
};

}  // namespace quorvane
