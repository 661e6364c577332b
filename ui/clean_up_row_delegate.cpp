// SPDX-License-Identifier: GPL-3.0-or-later
// The shorter wording of a row where the whole text does not fit, then the end cut.
#include "clean_up_row_delegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

namespace quorvane {

void ShorterRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
  QStyleOptionViewItem shown = option;
  initStyleOption(&shown, index);
  const QWidget* widget = option.widget;
  QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
  // The room the style leaves the text: its rectangle less the margins it draws text within.
  const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
  const int room =
      style->subElementRect(QStyle::SE_ItemViewItemText, &shown, widget).width() - 2 * margin;
  if (shown.fontMetrics.horizontalAdvance(shown.text) > room) {
    const QString shorter = shorter_ ? shorter_(index.row()) : QString();
    if (!shorter.isEmpty()) {
      shown.text = shorter;
    }
    shown.textElideMode = Qt::ElideRight;
  }
  style->drawControl(QStyle::CE_ItemViewItem, &shown, painter, widget);
}

}  // namespace quorvane
