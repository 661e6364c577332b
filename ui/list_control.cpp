// The list control's behaviour on top of QListView. Events come from the input handlers, not
// from the selection model, so that SelectRow, ClearRows and RemoveRow can never raise one.
#include "list_control.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

namespace quorvane {

ListControl::ListControl(QWidget* parent) : QListView(parent), rows_(this) {
  setModel(&rows_);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setDragEnabled(false);
  // Every row has the height of the first, so a million rows lay out without measuring each.
  setUniformItemSizes(true);
  setWordWrap(false);
  setTextElideMode(Qt::ElideNone);  // a long row is cut at the right edge, without "..."
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  setFocusPolicy(Qt::StrongFocus);
  setTabKeyNavigation(false);
}

int ListControl::SelectedRow() const {
  const QModelIndexList selected = selectionModel()->selectedIndexes();
  return selected.isEmpty() ? -1 : selected.first().row();
}

void ListControl::SelectRow(int row) {
  const QModelIndex index = rows_.index(row);
  if (!index.isValid()) {
    return;
  }
  selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
  scrollTo(index);
}

void ListControl::mousePressEvent(QMouseEvent* event) {
  // Only the left button selects, as in a classic list box.
  if (event->button() != Qt::LeftButton) {
    event->accept();
    return;
  }
  // A press below the last row chooses nothing and keeps the selection.
  if (!indexAt(event->position().toPoint()).isValid()) {
    event->accept();
    return;
  }
  QListView::mousePressEvent(event);
  // A press on the row that is already selected changes no selection but is still the user
  // choosing that row: after a deletion row 0 is selected without the user, and clicking it
  // must show its pair.
  emit UserAction();
}

void ListControl::mouseMoveEvent(QMouseEvent* event) {
  // No selection by dragging: the selection changes only with the press that reported it.
  if (event->buttons() != Qt::NoButton) {
    event->accept();
    return;
  }
  QListView::mouseMoveEvent(event);
}

void ListControl::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->accept();
    return;
  }
  // The double-click stands for the second press too; it is one action of its own, in
  // addition to the first click's.
  const QModelIndex index = indexAt(event->position().toPoint());
  if (!index.isValid()) {
    return;
  }
  if (SelectedRow() != index.row()) {
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
  }
  emit UserAction();
}

void ListControl::RemoveRow(int row) {
  const bool wasSelected = row >= 0 && row == SelectedRow();
  rows_.Remove(row);
  // QListView would select a neighbour of a removed selected row; here no row stays selected.
  if (wasSelected) {
    selectionModel()->clearSelection();
  }
}

void ListControl::keyPressEvent(QKeyEvent* event) {
  const int before = SelectedRow();
  // With nothing selected, the first Up or Down selects the row under the focus frame (the
  // first row after the list got the focus) instead of stepping past it.
  const QModelIndex current = currentIndex();
  if (before < 0 && current.isValid() && event->modifiers() == Qt::NoModifier &&
      (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
    selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect);
    emit UserAction();
    return;
  }
  QListView::keyPressEvent(event);
  const int after = SelectedRow();
  if (after != before && after >= 0) {
    emit UserAction();
  }
}

void ListControl::updateGeometries() {
  QListView::updateGeometries();
  // Never scroll sideways, not even to bring a long selected row into view: text wider than
  // the control is cut at its right edge.
  horizontalScrollBar()->setRange(0, 0);
}

QItemSelectionModel::SelectionFlags ListControl::selectionCommand(const QModelIndex& index,
                                                                  const QEvent* event) const {
  QItemSelectionModel::SelectionFlags command = QListView::selectionCommand(index, event);
  // Ctrl+click or Ctrl+Space would deselect the row; in this list the user can only move the
  // selection, never remove it.
  if (index.isValid() &&
      (command & (QItemSelectionModel::Deselect | QItemSelectionModel::Toggle))) {
    command = QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
  }
  return command;
}

}  // namespace quorvane
