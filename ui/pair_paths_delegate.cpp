// SPDX-License-Identifier: GPL-3.0-or-later
// The mark is drawn as a decoration, never added to the text: the commands compare the rows'
// texts with the catalogue's paths. Every row reserves the mark's room, so the two paths start
// at the same x and their shortened forms can be compared by eye.
#include "pair_paths_delegate.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolTip>

#include "tool_tip_text.h"

namespace quorvane {
namespace {

constexpr int kMarkSize = 12;

// A green tick on a white disc, legible on the selection colour and on the list's background.
QIcon KeptMark() {
  static const QIcon mark = [] {
    QPixmap pixmap(kMarkSize, kMarkSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x1a, 0x6e, 0x2e), 1.0));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(0.5, 0.5, kMarkSize - 1.0, kMarkSize - 1.0));
    QPainterPath tick;
    tick.moveTo(3.0, 6.2);
    tick.lineTo(5.2, 8.5);
    tick.lineTo(9.0, 3.8);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0x1a, 0x6e, 0x2e), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(tick);
    painter.end();
    QIcon icon;
    icon.addPixmap(pixmap, QIcon::Normal);
    icon.addPixmap(pixmap, QIcon::Selected);
    icon.addPixmap(pixmap, QIcon::Active);
    return icon;
  }();
  return mark;
}

QIcon NoMark() {
  static const QIcon none = [] {
    QPixmap pixmap(kMarkSize, kMarkSize);
    pixmap.fill(Qt::transparent);
    return QIcon(pixmap);
  }();
  return none;
}

}  // namespace

QString PairPathsDelegate::RowToolTip(const QAbstractItemView& view, const QModelIndex& index) {
  if (!index.isValid()) {
    return {};
  }
  QString text = index.data(Qt::DisplayRole).toString();
  if (view.selectionModel() != nullptr && view.selectionModel()->isSelected(index)) {
    text += QLatin1Char('\n') + QString::fromUtf16(kKeptText);
  }
  if (const QString note = view.property(kPairPathsNoteProperty).toString(); !note.isEmpty()) {
    text += QLatin1Char('\n') + note;
  }
  return text;
}

QSize PairPathsDelegate::sizeHint(const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
  // No wider than the list, so that a path is shortened to the width the user sees rather
  // than to its own.
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  size.setWidth(1);
  return size;
}

bool PairPathsDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                  const QStyleOptionViewItem& option, const QModelIndex& index) {
  if (event == nullptr || view == nullptr || event->type() != QEvent::ToolTip || !index.isValid()) {
    return QStyledItemDelegate::helpEvent(event, view, option, index);
  }
  QToolTip::showText(event->globalPos(), ToolTipText(RowToolTip(*view, index)), view->viewport(),
                     option.rect);
  return true;
}

void PairPathsDelegate::initStyleOption(QStyleOptionViewItem* option,
                                        const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  option->features |= QStyleOptionViewItem::HasDecoration;
  option->decorationSize = QSize(kMarkSize, kMarkSize);
  option->icon = (option->state & QStyle::State_Selected) ? KeptMark() : NoMark();
}

}  // namespace quorvane
