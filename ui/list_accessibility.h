// SPDX-License-Identifier: GPL-3.0-or-later
// The list control as assistive technology sees it: a list (role List, with the table interface
// Qt's own item views offer) whose rows are its children, each named by the row's whole text.
// The list keeps nothing per row, so neither do these interfaces: a row's interface is made when
// assistive technology asks for it, and only the most recently asked rows keep theirs.
#pragma once

#include <QAccessibleWidget>
#include <QObject>
#include <QPointer>
#include <deque>
#include <unordered_map>

namespace quorvane {

class ListControl;

// Makes every ListControl answer through ListAccessible; safe to call more than once.
void InstallListAccessibility();

class ListAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
 public:
  // The most row interfaces kept alive at once; older ones are dropped, and made anew when asked
  // for again.
  static constexpr std::size_t kMostRowInterfaces = 256;

  explicit ListAccessible(ListControl* list);
  ~ListAccessible() override;

  // QAccessibleInterface
  void* interface_cast(QAccessible::InterfaceType type) override;
  QString text(QAccessible::Text type) const override;
  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* childAt(int x, int y) const override;
  QAccessibleInterface* focusChild() const override;

  // QAccessibleTableInterface: one column; a row is its only cell.
  QAccessibleInterface* caption() const override { return nullptr; }
  QAccessibleInterface* summary() const override { return nullptr; }
  QAccessibleInterface* cellAt(int row, int column) const override;
  int selectedCellCount() const override;
  QList<QAccessibleInterface*> selectedCells() const override;
  QString columnDescription(int) const override { return {}; }
  QString rowDescription(int) const override { return {}; }
  int selectedColumnCount() const override { return 0; }
  int selectedRowCount() const override;
  int columnCount() const override { return 1; }
  int rowCount() const override;
  QList<int> selectedColumns() const override { return {}; }
  QList<int> selectedRows() const override;
  bool isColumnSelected(int) const override { return false; }
  bool isRowSelected(int row) const override;
  // Choosing a row is the user's action, as a click on it is; the user can only move the
  // selection, never remove it.
  bool selectRow(int row) override;
  bool selectColumn(int) override { return false; }
  bool unselectRow(int) override { return false; }
  bool unselectColumn(int) override { return false; }
  void modelChange(QAccessibleTableModelChangeEvent* event) override;

  // How many row interfaces are alive now (at most kMostRowInterfaces).
  std::size_t LiveRowInterfaces() const { return rowIds_.size(); }

 private:
  ListControl* list() const;
  QAccessibleInterface* Row(int row) const;
  // Drops the interfaces of rows from first on (all of them for 0): their rows moved or went.
  void ForgetRowsFrom(int first);

  QObject watch_;  // ends the model connections with the interface
  // The live row interfaces by row, in the order they were made (the oldest goes first).
  mutable std::unordered_map<int, QAccessible::Id> rowIds_;
  mutable std::deque<int> made_;
};

// One row of a list control: role ListItem, its whole text as name, the list's description of
// it, and the states selectable, selected and (while the list has the focus) focused.
class RowAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
 public:
  RowAccessible(ListControl* list, int row);

  int row() const { return row_; }
  const ListControl* list() const { return list_.data(); }

  // QAccessibleInterface
  bool isValid() const override;
  QObject* object() const override { return nullptr; }
  QWindow* window() const override;
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override;
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text type) const override;
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override;
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  QAccessible::State state() const override;
  void* interface_cast(QAccessible::InterfaceType type) override;

  // QAccessibleTableCellInterface
  bool isSelected() const override;
  QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
  QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
  int columnIndex() const override { return 0; }
  int rowIndex() const override { return row_; }
  int columnExtent() const override { return 1; }
  int rowExtent() const override { return 1; }
  QAccessibleInterface* table() const override { return parent(); }

 private:
  QPointer<ListControl> list_;
  int row_;
};

}  // namespace quorvane
