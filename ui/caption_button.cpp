// SPDX-License-Identifier: GPL-3.0-or-later
// The caption "Pfad wählen... (/a/very/long/folder/)" keeps its head and the folder's start
// and end; only the middle of the folder gives way, so the user still sees where it lies and
// what it is called.
#include "caption_button.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace quorvane {
namespace {

QString EscapeMnemonics(QString text) {
  text.replace(QLatin1Char('&'), QStringLiteral("&&"));
  return text;
}

}  // namespace

CaptionButton::CaptionButton(QWidget* parent) : QPushButton(parent) {}

void CaptionButton::SetCaption(const QString& caption) {
  caption_ = caption;
  setText(EscapeMnemonics(caption));
  setAccessibleName(caption);
  update();
}

QString CaptionButton::ShownCaption() const {
  QStyleOptionButton option;
  initStyleOption(&option);
  // The room the style leaves for the text, less the margin it keeps around a focus frame.
  const int room = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this).width() -
                   2 * style()->pixelMetric(QStyle::PM_ButtonMargin, &option, this);
  const QFontMetrics metrics = fontMetrics();
  if (metrics.horizontalAdvance(caption_) <= room) {
    return caption_;
  }
  // "head (tail)": the head and the brackets stay, the tail is shortened in its middle.
  const qsizetype open = caption_.indexOf(QStringLiteral(" ("));
  if (open < 0 || !caption_.endsWith(QLatin1Char(')'))) {
    return metrics.elidedText(caption_, Qt::ElideMiddle, room);
  }
  const QString head = caption_.left(open + 2);
  const QString inner = caption_.mid(open + 2, caption_.size() - open - 3);
  const int innerRoom = room - metrics.horizontalAdvance(head + QLatin1Char(')'));
  return head + metrics.elidedText(inner, Qt::ElideMiddle, qMax(innerRoom, 0)) + QLatin1Char(')');
}

void CaptionButton::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  option.text = EscapeMnemonics(ShownCaption());
  painter.drawControl(QStyle::CE_PushButton, option);
}

}  // namespace quorvane
