// SPDX-License-Identifier: GPL-3.0-or-later
// A user's clicks on the rows of a list view, for the Qt Test suites: at the row's centre, on
// the view's viewport, as the window system delivers them.
#pragma once

#include <QAbstractItemView>
#include <QApplication>
#include <QMouseEvent>
#include <QTest>

namespace quorvane::testing {

inline QPoint RowCentre(const QAbstractItemView* view, int row) {
  return view->visualRect(view->model()->index(row, 0)).center();
}

// A click on a row; false, and no click, for a row that is not there. The row is scrolled into
// view first.
inline bool ClickRow(QAbstractItemView* view, int row, Qt::MouseButton button = Qt::LeftButton,
                     Qt::KeyboardModifiers modifiers = {}) {
  const QModelIndex index = view != nullptr ? view->model()->index(row, 0) : QModelIndex();
  if (!index.isValid()) {
    return false;
  }
  view->scrollTo(index);
  QTest::mouseClick(view->viewport(), button, modifiers, RowCentre(view, row));
  return true;
}

// A double-click as the window system delivers it: press, release, double-click, release.
inline bool DoubleClickRow(QAbstractItemView* view, int row) {
  if (!ClickRow(view, row)) {
    return false;
  }
  const QPoint at = RowCentre(view, row);
  QMouseEvent doubleClick(QEvent::MouseButtonDblClick, at, view->viewport()->mapToGlobal(at),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view->viewport(), &doubleClick);
  QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);
  return true;
}

}  // namespace quorvane::testing
