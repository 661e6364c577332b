// SPDX-License-Identifier: GPL-3.0-or-later
// Row interfaces are registered with Qt's accessibility registry, which gives each the id that
// assistive technology addresses it by; the list interface owns them and deletes them when they
// grow old or their rows move, so the registry never holds more than kMostRowInterfaces of them
// (Qt would otherwise keep every interface it ever gave out an id for).
#include "list_accessibility.h"

#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <QWidget>
#include <QWindow>

#include "empty_list_note.h"
#include "list_control.h"

namespace quorvane {
namespace {

QAccessibleInterface* MakeListAccessible(const QString& className, QObject* object) {
  if (className == QLatin1String(ListControl::staticMetaObject.className())) {
    if (auto* list = qobject_cast<ListControl*>(object)) {
      return new ListAccessible(list);
    }
  }
  return nullptr;
}

}  // namespace

void InstallListAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(MakeListAccessible);
    return true;
  }();
  (void)installed;
}

ListAccessible::ListAccessible(ListControl* list) : QAccessibleWidget(list, QAccessible::List) {
  const QAbstractItemModel* model = &list->rows();
  QObject::connect(model, &QAbstractItemModel::modelReset, &watch_, [this] { ForgetRowsFrom(0); });
  QObject::connect(model, &QAbstractItemModel::layoutChanged, &watch_,
                   [this] { ForgetRowsFrom(0); });
  QObject::connect(model, &QAbstractItemModel::rowsInserted, &watch_,
                   [this](const QModelIndex&, int first, int) { ForgetRowsFrom(first); });
  QObject::connect(model, &QAbstractItemModel::rowsRemoved, &watch_,
                   [this](const QModelIndex&, int first, int) { ForgetRowsFrom(first); });
}

ListAccessible::~ListAccessible() {
  ForgetRowsFrom(0);
}

ListControl* ListAccessible::list() const {
  return static_cast<ListControl*>(widget());
}

void* ListAccessible::interface_cast(QAccessible::InterfaceType type) {
  if (type == QAccessible::TableInterface) {
    return static_cast<QAccessibleTableInterface*>(this);
  }
  return QAccessibleWidget::interface_cast(type);
}

QString ListAccessible::text(QAccessible::Text type) const {
  // A widget's description falls back to its tooltip, which is rich text; the list says only
  // what it was given in plain words, or, while it has no rows, the note drawn in their place
  // ("Keine Dateien gefunden."), which would otherwise only be seen.
  if (type == QAccessible::Description) {
    const auto* note = widget()->findChild<EmptyListNote*>(QString(), Qt::FindDirectChildrenOnly);
    const QString shown = note != nullptr ? note->Shown() : QString();
    return shown.isEmpty() ? widget()->accessibleDescription() : shown;
  }
  return QAccessibleWidget::text(type);
}

int ListAccessible::childCount() const {
  return rowCount();
}

QAccessibleInterface* ListAccessible::child(int index) const {
  return Row(index);
}

int ListAccessible::indexOfChild(const QAccessibleInterface* child) const {
  const auto* row = dynamic_cast<const RowAccessible*>(child);
  return row != nullptr && row->list() == list() && row->isValid() ? row->row() : -1;
}

QAccessibleInterface* ListAccessible::childAt(int x, int y) const {
  const ListControl* control = list();
  const QPoint point = control->viewport()->mapFromGlobal(QPoint(x, y));
  return Row(control->RowAt(point));
}

QAccessibleInterface* ListAccessible::focusChild() const {
  return list()->hasFocus() ? Row(list()->CurrentRow()) : nullptr;
}

QAccessibleInterface* ListAccessible::cellAt(int row, int column) const {
  return column == 0 ? Row(row) : nullptr;
}

int ListAccessible::selectedCellCount() const {
  return selectedRowCount();
}

QList<QAccessibleInterface*> ListAccessible::selectedCells() const {
  QList<QAccessibleInterface*> cells;
  if (QAccessibleInterface* row = Row(list()->SelectedRow())) {
    cells.append(row);
  }
  return cells;
}

int ListAccessible::selectedRowCount() const {
  return list()->SelectedRow() >= 0 ? 1 : 0;
}

int ListAccessible::rowCount() const {
  return list()->rows().rowCount();
}

QList<int> ListAccessible::selectedRows() const {
  const int selected = list()->SelectedRow();
  return selected >= 0 ? QList<int>{selected} : QList<int>{};
}

bool ListAccessible::isRowSelected(int row) const {
  return row >= 0 && row == list()->SelectedRow();
}

bool ListAccessible::selectRow(int row) {
  return list()->ChooseRow(row);
}

void ListAccessible::modelChange(QAccessibleTableModelChangeEvent* event) {
  // The model's own signals reach ForgetRowsFrom as well; this covers a change announced
  // only to assistive technology.
  switch (event->modelChangeType()) {
    case QAccessibleTableModelChangeEvent::RowsInserted:
    case QAccessibleTableModelChangeEvent::RowsRemoved:
      ForgetRowsFrom(std::max(0, event->firstRow()));
      break;
    default:
      ForgetRowsFrom(0);
      break;
  }
}

QAccessibleInterface* ListAccessible::Row(int row) const {
  if (row < 0 || row >= rowCount()) {
    return nullptr;
  }
  if (const auto known = rowIds_.find(row); known != rowIds_.end()) {
    if (QAccessibleInterface* iface = QAccessible::accessibleInterface(known->second)) {
      return iface;
    }
    rowIds_.erase(known);  // deleted by the registry itself (at its shutdown)
  }
  auto* iface = new RowAccessible(list(), row);
  rowIds_.emplace(row, QAccessible::registerAccessibleInterface(iface));
  made_.push_back(row);
  while (rowIds_.size() > kMostRowInterfaces && !made_.empty()) {
    const int oldest = made_.front();
    made_.pop_front();
    if (const auto old = rowIds_.find(oldest); old != rowIds_.end()) {
      const QAccessible::Id id = old->second;
      rowIds_.erase(old);
      QAccessible::deleteAccessibleInterface(id);
    }
  }
  return iface;
}

void ListAccessible::ForgetRowsFrom(int first) {
  for (auto it = rowIds_.begin(); it != rowIds_.end();) {
    if (it->first >= first) {
      const QAccessible::Id id = it->second;
      it = rowIds_.erase(it);
      QAccessible::deleteAccessibleInterface(id);
    } else {
      ++it;
    }
  }
  // Rows made before stay in their order; the forgotten ones are skipped when their turn comes.
  std::erase_if(made_, [this](int row) { return !rowIds_.contains(row); });
}

RowAccessible::RowAccessible(ListControl* list, int row) : list_(list), row_(row) {}

bool RowAccessible::isValid() const {
  return list_ != nullptr && row_ >= 0 && row_ < list_->rows().rowCount();
}

QWindow* RowAccessible::window() const {
  return list_ != nullptr ? list_->window()->windowHandle() : nullptr;
}

QAccessibleInterface* RowAccessible::parent() const {
  return list_ != nullptr ? QAccessible::queryAccessibleInterface(list_.data()) : nullptr;
}

QString RowAccessible::text(QAccessible::Text type) const {
  if (!isValid()) {
    return {};
  }
  switch (type) {
    case QAccessible::Name:
      // The whole text, also where the row is drawn shortened.
      return list_->rows().index(row_).data(Qt::DisplayRole).toString();
    case QAccessible::Description:
      return list_->RowDescription(row_);
    default:
      return {};
  }
}

QRect RowAccessible::rect() const {
  if (!isValid()) {
    return {};
  }
  const QRect local = list_->RowRect(row_);
  return QRect(list_->viewport()->mapToGlobal(local.topLeft()), local.size());
}

QAccessible::State RowAccessible::state() const {
  QAccessible::State state;
  if (!isValid()) {
    state.invalid = true;
    return state;
  }
  state.selectable = true;
  state.focusable = true;
  state.selected = isSelected();
  state.focused = list_->hasFocus() && list_->CurrentRow() == row_;
  if (!list_->RowShown(row_) || !list_->isVisible()) {
    state.invisible = true;
    state.offscreen = true;
  }
  if (!list_->isEnabled()) {
    state.disabled = true;
  }
  return state;
}

void* RowAccessible::interface_cast(QAccessible::InterfaceType type) {
  if (type == QAccessible::TableCellInterface) {
    return static_cast<QAccessibleTableCellInterface*>(this);
  }
  return nullptr;
}

bool RowAccessible::isSelected() const {
  return isValid() && list_->SelectedRow() == row_;
}

}  // namespace quorvane
