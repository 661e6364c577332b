// SPDX-License-Identifier: GPL-3.0-or-later
// The list control's behaviour on top of QAbstractItemView. Events come from the input handlers,
// not from the selection model, so that SelectRow and ClearRows can never raise one.
#include "list_control.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <optional>
#include <utility>

#include "list_accessibility.h"

namespace quorvane {

ListControl::ListControl(QWidget* parent) : QAbstractItemView(parent) {
  InstallListAccessibility();
  setModel(&rows_);
  // Any change of the rows moves the scroll bar's range; the layout is nothing more than that,
  // so it is done at once.
  const auto layOut = [this] {
    updateGeometries();
    viewport()->update();
  };
  for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
    connect(&rows_, signal, this, layOut);
  }
  connect(&rows_, &QAbstractItemModel::modelReset, this, layOut);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setDragEnabled(false);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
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

bool ListControl::ChooseRow(int row) {
  const QModelIndex index = rows_.index(row);
  if (!index.isValid()) {
    return false;
  }
  if (SelectedRow() != row) {
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
  }
  scrollTo(index);
  emit UserAction();
  return true;
}

int ListControl::CurrentRow() const {
  const QModelIndex current = currentIndex();
  return current.isValid() ? current.row() : -1;
}

int ListControl::RowAt(const QPoint& point) const {
  const QModelIndex index = indexAt(point);
  return index.isValid() ? index.row() : -1;
}

QRect ListControl::RowRect(int row) const {
  return visualRect(rows_.index(row));
}

bool ListControl::RowShown(int row) const {
  const int height = RowHeight();
  const int partlyShown = (viewport()->height() + height - 1) / height;
  return row >= FirstRow() && row < static_cast<qint64>(FirstRow()) + partlyShown &&
         row < RowCount();
}

QString ListControl::RowDescription(int row) const {
  if (describeRow_) {
    return describeRow_(row);
  }
  const QModelIndex index = rows_.index(row);
  const QString tip = index.data(Qt::ToolTipRole).toString();
  return tip != index.data(Qt::DisplayRole).toString() ? tip : QString();
}

void ListControl::NotifyRow(QAccessible::Event type, int row) {
  // The event names the row by its index among the list's children, which is the row itself.
  if (!QAccessible::isActive() || row < 0 || row >= RowCount()) {
    return;
  }
  QAccessibleEvent event(this, type);
  event.setChild(row);
  QAccessible::updateAccessibility(&event);
}

void ListControl::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QAbstractItemView::currentChanged(current, previous);
  if (current.isValid() && hasFocus()) {
    NotifyRow(QAccessible::Focus, current.row());
  }
}

void ListControl::selectionChanged(const QItemSelection& selected,
                                   const QItemSelection& deselected) {
  QAbstractItemView::selectionChanged(selected, deselected);
  // One row at most on either side: the selection is single.
  if (!deselected.isEmpty()) {
    NotifyRow(QAccessible::SelectionRemove, deselected.first().top());
    if (describeRow_) {
      NotifyRow(QAccessible::DescriptionChanged, deselected.first().top());
    }
  }
  if (!selected.isEmpty()) {
    NotifyRow(QAccessible::Selection, selected.first().top());
    if (describeRow_) {
      NotifyRow(QAccessible::DescriptionChanged, selected.first().top());
    }
  }
}

void ListControl::focusInEvent(QFocusEvent* event) {
  QAbstractItemView::focusInEvent(event);
  // The focus moves to the list first and is told for the list after this handler; the row
  // under the focus frame is told after that, so that it is the row a screen reader speaks.
  QTimer::singleShot(0, this, [this] {
    if (hasFocus()) {
      NotifyRow(QAccessible::Focus, CurrentRow());
    }
  });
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
  QAbstractItemView::mousePressEvent(event);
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
  QAbstractItemView::mouseMoveEvent(event);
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

void ListControl::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Delete && deleteKeyEnabled_ &&
      (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    event->accept();
    emit DeleteKey();
    return;
  }
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  if (keyMoves_ == KeyMoves::kFocusOnly && modifiers == Qt::NoModifier &&
      (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
       event->key() == Qt::Key_Enter)) {
    // The one key that chooses: the row under the focus frame becomes the selected one.
    event->accept();
    const QModelIndex current = currentIndex();
    if (current.isValid()) {
      if (SelectedRow() != current.row()) {
        selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect);
      }
      emit UserAction();
    }
    return;
  }
  if (keyMoves_ != KeyMoves::kSelection &&
      (modifiers == Qt::ControlModifier ||
       (keyMoves_ == KeyMoves::kFocusOnly && modifiers == Qt::NoModifier))) {
    static constexpr std::pair<int, CursorAction> kMoves[] = {
        {Qt::Key_Up, MoveUp},         {Qt::Key_Down, MoveDown},
        {Qt::Key_PageUp, MovePageUp}, {Qt::Key_PageDown, MovePageDown},
        {Qt::Key_Home, MoveHome},     {Qt::Key_End, MoveEnd}};
    std::optional<CursorAction> action;
    for (const auto& [key, move] : kMoves) {
      if (event->key() == key) {
        action = move;
      }
    }
    if (action) {
      event->accept();
      const QModelIndex next = moveCursor(*action, event->modifiers());
      if (next.isValid() && next != currentIndex()) {
        selectionModel()->setCurrentIndex(next, QItemSelectionModel::NoUpdate);
        scrollTo(next);
      }
      return;
    }
  }
  const int before = SelectedRow();
  // With nothing selected, the first Up or Down selects the row under the focus frame (the
  // first row after the list got the focus) instead of stepping past it.
  const QModelIndex current = currentIndex();
  if (keyMoves_ != KeyMoves::kFocusOnly && before < 0 && current.isValid() &&
      event->modifiers() == Qt::NoModifier &&
      (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
    selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect);
    emit UserAction();
    return;
  }
  QAbstractItemView::keyPressEvent(event);
  const int after = SelectedRow();
  // Space on the selected row chooses it again, as a left press on it does: after a deletion
  // row 0 is selected without the user, and no key that moves the selection can choose it
  // where it is the only row.
  const bool spaceOnSelected = event->key() == Qt::Key_Space &&
                               event->modifiers() == Qt::NoModifier && after >= 0 &&
                               after == CurrentRow();
  if ((after != before && after >= 0) || spaceOnSelected) {
    emit UserAction();
  }
}

void ListControl::updateGeometries() {
  QAbstractItemView::updateGeometries();
  // The vertical scroll bar counts rows; a row that is only partly shown counts as not shown.
  const int shown = WholeRowsShown();
  verticalScrollBar()->setRange(0, std::max(0, RowCount() - shown));
  verticalScrollBar()->setPageStep(shown);
  verticalScrollBar()->setSingleStep(1);
  // Never scroll sideways, not even to bring a long selected row into view: text wider than
  // the control is cut at its right edge.
  horizontalScrollBar()->setRange(0, 0);
}

int ListControl::RowHeight() const {
  // Every row has the height of the first, so no row but the first is ever measured.
  int height = 0;
  if (RowCount() > 0) {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    height = itemDelegate()->sizeHint(option, model()->index(0, 0, rootIndex())).height();
  }
  return std::max(height, fontMetrics().height() + 2);
}

int ListControl::RowCount() const {
  return model() != nullptr ? model()->rowCount(rootIndex()) : 0;
}

int ListControl::FirstRow() const {
  return verticalScrollBar()->value();
}

int ListControl::WholeRowsShown() const {
  return std::max(1, viewport()->height() / RowHeight());
}

QRect ListControl::visualRect(const QModelIndex& index) const {
  if (!index.isValid() || index.row() >= RowCount()) {
    return {};
  }
  // Rows far from the shown ones lie just outside the viewport; their offset could pass the
  // range of an int.
  const int height = RowHeight();
  const qint64 top = (static_cast<qint64>(index.row()) - FirstRow()) * height;
  const int y =
      static_cast<int>(std::clamp<qint64>(top, -2 * height, viewport()->height() + height));
  return QRect(0, y, viewport()->width(), height);
}

void ListControl::scrollTo(const QModelIndex& index, ScrollHint hint) {
  if (!index.isValid()) {
    return;
  }
  updateGeometries();  // the rows may have changed since the last layout
  const int row = index.row();
  const int shown = WholeRowsShown();
  const int first = FirstRow();
  switch (hint) {
    case EnsureVisible:
      if (row < first) {
        verticalScrollBar()->setValue(row);
      } else if (row >= first + shown) {
        verticalScrollBar()->setValue(row - shown + 1);
      }
      break;
    case PositionAtTop:
      verticalScrollBar()->setValue(row);
      break;
    case PositionAtBottom:
      verticalScrollBar()->setValue(row - shown + 1);
      break;
    case PositionAtCenter:
      verticalScrollBar()->setValue(row - shown / 2);
      break;
  }
}

QModelIndex ListControl::indexAt(const QPoint& point) const {
  if (point.y() < 0 || point.x() < 0 || point.x() >= viewport()->width()) {
    return {};
  }
  const qint64 row = FirstRow() + static_cast<qint64>(point.y() / RowHeight());
  return row < RowCount() ? model()->index(static_cast<int>(row), 0, rootIndex()) : QModelIndex();
}

QModelIndex ListControl::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
  const int count = RowCount();
  if (count == 0) {
    return {};
  }
  const QModelIndex current = currentIndex();
  if (!current.isValid()) {
    return model()->index(0, 0, rootIndex());
  }
  qint64 row = current.row();
  const int page = WholeRowsShown();
  switch (action) {
    case MoveUp:
    case MovePrevious:
      --row;
      break;
    case MoveDown:
    case MoveNext:
      ++row;
      break;
    case MovePageUp:
      row -= page;
      break;
    case MovePageDown:
      row += page;
      break;
    case MoveHome:
      row = 0;
      break;
    case MoveEnd:
      row = count - 1;
      break;
    case MoveLeft:
    case MoveRight:
      break;
  }
  return model()->index(static_cast<int>(std::clamp<qint64>(row, 0, count - 1)), 0, rootIndex());
}

void ListControl::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
  const int count = RowCount();
  const int height = RowHeight();
  const qint64 top = FirstRow() + static_cast<qint64>(std::max(0, rect.top()) / height);
  const qint64 bottom = FirstRow() + static_cast<qint64>(std::max(0, rect.bottom()) / height);
  if (top >= count) {
    return;
  }
  const QModelIndex from = model()->index(static_cast<int>(top), 0, rootIndex());
  const QModelIndex to =
      model()->index(static_cast<int>(std::min<qint64>(bottom, count - 1)), 0, rootIndex());
  selectionModel()->select(QItemSelection(from, to), command);
}

QRegion ListControl::visualRegionForSelection(const QItemSelection& selection) const {
  QRegion region;
  const int first = FirstRow();
  const int last = first + WholeRowsShown();
  for (const QItemSelectionRange& range : selection) {
    const int top = std::max(range.top(), first);
    const int bottom = std::min(range.bottom(), last);
    if (top <= bottom) {
      region += visualRect(model()->index(top, 0, rootIndex()))
                    .united(visualRect(model()->index(bottom, 0, rootIndex())));
    }
  }
  return region;
}

void ListControl::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  const int count = RowCount();
  const int height = RowHeight();
  const int first = FirstRow();
  const QRect area = event->rect();
  const qint64 from = first + static_cast<qint64>(std::max(0, area.top()) / height);
  const qint64 to =
      std::min<qint64>(count - 1, first + static_cast<qint64>(area.bottom() / height));
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  const QStyle::State base = option.state;
  const QModelIndex current = currentIndex();
  for (qint64 row = from; row <= to; ++row) {
    const QModelIndex index = model()->index(static_cast<int>(row), 0, rootIndex());
    option.rect = QRect(0, static_cast<int>(row - first) * height, viewport()->width(), height);
    option.state = base;
    if (selectionModel()->isSelected(index)) {
      option.state |= QStyle::State_Selected;
    }
    if (index == current && hasFocus()) {
      option.state |= QStyle::State_HasFocus;
    }
    if (isActiveWindow()) {
      option.state |= QStyle::State_Active;
    }
    itemDelegateForIndex(index)->paint(&painter, option, index);
  }
}

void ListControl::keyboardSearch(const QString& search) {
  // Qt's own search reads every row when no row matches; past this many rows the search looks
  // at this many rows after the current one, so that a key never stalls the window.
  constexpr int kMostSearched = 100'000;
  const int count = RowCount();
  if (count <= kMostSearched) {
    QAbstractItemView::keyboardSearch(search);
    return;
  }
  const qint64 start = currentIndex().isValid() ? currentIndex().row() + 1 : 0;
  for (int step = 0; step < kMostSearched && !search.isEmpty(); ++step) {
    const QModelIndex index =
        model()->index(static_cast<int>((start + step) % count), 0, rootIndex());
    if (index.data().toString().startsWith(search, Qt::CaseInsensitive)) {
      selectionModel()->setCurrentIndex(index, keyMoves_ == KeyMoves::kFocusOnly
                                                   ? QItemSelectionModel::NoUpdate
                                                   : QItemSelectionModel::ClearAndSelect);
      scrollTo(index);
      return;
    }
  }
}

void ListControl::scrollContentsBy(int, int) {
  // The rows shown follow from the scroll bar; each scroll paints them anew.
  viewport()->update();
}

QItemSelectionModel::SelectionFlags ListControl::selectionCommand(const QModelIndex& index,
                                                                  const QEvent* event) const {
  // Where the keys move the focus frame alone, no key but the one that chooses (handled before)
  // selects: not a typed letter's search, nor a move Qt's own handling makes.
  if (keyMoves_ == KeyMoves::kFocusOnly &&
      (event == nullptr || event->type() == QEvent::KeyPress)) {
    return QItemSelectionModel::NoUpdate;
  }
  QItemSelectionModel::SelectionFlags command = QAbstractItemView::selectionCommand(index, event);
  // Ctrl+click or Ctrl+Space would deselect the row; in this list the user can only move the
  // selection, never remove it.
  if (index.isValid() &&
      (command & (QItemSelectionModel::Deselect | QItemSelectionModel::Toggle))) {
    command = QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
  }
  return command;
}

}  // namespace quorvane
