// SPDX-License-Identifier: GPL-3.0-or-later
// A list control: one column of byte rows, single selection, rows in the order appended. It
// reports only what the user does to it (a click on a row, a keyboard move of the selection,
// a double-click), never a change made through its operations.
//
// Every row has the same height, so the control keeps nothing per row: the rows shown follow
// from the scroll position alone, and a list of 50 million rows is laid out, scrolled or
// changed in constant time (a QListView keeps two positions per row and lays them all out
// again after every change). To assistive technology it is a list of its rows
// (list_accessibility.h), told as the current row moves and the selection changes.
#pragma once

#include <QAbstractItemView>
#include <QAccessible>
#include <QString>
#include <functional>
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
  // Selects the row as a left press on it would, raising UserAction; false for a row that does
  // not exist. This is how assistive technology chooses a row.
  bool ChooseRow(int row);

  // The row under the focus frame, -1 for none.
  int CurrentRow() const;
  // The row at a point of the viewport, -1 for none.
  int RowAt(const QPoint& point) const;
  // The row's place in the viewport; rows not shown lie just outside it.
  QRect RowRect(int row) const;
  // Whether the row is shown whole or in part.
  bool RowShown(int row) const;

  // What assistive technology says about a row beside its text, in plain text: what the
  // describer gives (asked anew each time, and told again for the rows whose selection
  // changes), or without one the row's tooltip where it says more than the row (the whole
  // path of a file name).
  void SetRowDescriber(std::function<QString(int row)> describe) {
    describeRow_ = std::move(describe);
  }
  QString RowDescription(int row) const;

  // Whether the Delete key raises DeleteKey; off at first.
  void SetDeleteKeyEnabled(bool enabled) { deleteKeyEnabled_ = enabled; }
  // What the keys that move in the list (the arrows, Home, End, the Page keys, a typed letter)
  // do to the selection.
  enum class KeyMoves {
    // They move the selection (at first).
    kSelection,
    // As kSelection, but with Ctrl they move the focus frame alone and leave the selection where
    // it is: the keyboard reaches a row without selecting it, as a right click does (the row's
    // menu opens on the row under the focus frame), and Space then selects that row.
    kFocusWithControl,
    // They move the focus frame alone, with or without Ctrl: the selection is a choice, made only
    // by a click, Space or Enter on the row under the focus frame (or through assistive
    // technology), never by reading through the rows.
    kFocusOnly,
  };
  void SetKeyMoves(KeyMoves moves) { keyMoves_ = moves; }

 signals:
  // Once per user action: a left press on a row (the selected one included), a keyboard move
  // that changes the selected row, Space on the selected row (with KeyMoves::kFocusOnly Space or
  // Enter on the row under the focus frame), a double-click on a row, or a row chosen through
  // assistive technology.
  void UserAction();
  // The Delete key, without modifiers, while deleting by key is enabled.
  void DeleteKey();

 protected:
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
  void focusInEvent(QFocusEvent* event) override;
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

  // Tells assistive technology about the row (a child of the list), when it listens.
  void NotifyRow(QAccessible::Event type, int row);

  RowListModel rows_;
  std::function<QString(int)> describeRow_;
  bool deleteKeyEnabled_ = false;
  KeyMoves keyMoves_ = KeyMoves::kSelection;
};

}  // namespace quorvane
