// A list control: one column of byte rows, single selection, rows in the order appended. It
// reports only what the user does to it (a click on a row, a keyboard move of the selection,
// a double-click), never a change made through its operations.
//
// Every row has the same height, so the control keeps nothing per row: the rows shown follow
// from the scroll position alone, and a list of 50 million rows is laid out, scrolled or
// changed in constant time (a QListView keeps two positions per row and lays them all out
// again after every change).
#pragma once

#include <QAbstractItemView>
#include <string>

#include "row_list_model.h"

namespace quorvane {

class ListControl : public QAbstractItemView {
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

  // The geometry of uniform rows: the scroll bar's value is the first row shown.
  QRect visualRect(const QModelIndex& index) const override;
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
  QModelIndex indexAt(const QPoint& point) const override;
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  int horizontalOffset() const override { return 0; }
  int verticalOffset() const override { return 0; }
  bool isIndexHidden(const QModelIndex&) const override { return false; }
  void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
  QRegion visualRegionForSelection(const QItemSelection& selection) const override;
  void paintEvent(QPaintEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyboardSearch(const QString& search) override;

 private:
  int RowHeight() const;
  int RowCount() const;
  int FirstRow() const;
  int WholeRowsShown() const;  // at least 1

  RowListModel rows_;
};

}  // namespace quorvane
