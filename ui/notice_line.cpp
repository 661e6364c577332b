// SPDX-License-Identifier: GPL-3.0-or-later
// Each notice hides the line and shows it again: the showing is the event a screen reader
// announces a notification on, and it comes even when the text is the same as before (a second
// deletion of the same name).
#include "notice_line.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QStringList>
#include <QToolTip>

#include "tool_tip_text.h"

namespace quorvane {
namespace {

constexpr int kMargin = 4;
constexpr int kLines = 4;  // the most lines shown; the two rows above keep their room

QAccessibleInterface* MakeNoticeAccessible(const QString& className, QObject* object) {
  if (className == QLatin1String(NoticeLine::staticMetaObject.className())) {
    if (auto* line = qobject_cast<NoticeLine*>(object)) {
      return new QAccessibleWidget(line, QAccessible::Notification);
    }
  }
  return nullptr;
}

}  // namespace

void InstallNoticeAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(MakeNoticeAccessible);
    return true;
  }();
  (void)installed;
}

NoticeLine::NoticeLine(QAbstractItemView* view)
    : QLabel(view->viewport()), view_(view), viewport_(view->viewport()) {
  InstallNoticeAccessibility();
  setObjectName(QStringLiteral("NoticeLine"));
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignLeft | Qt::AlignBottom);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  QPalette grey = palette();
  grey.setColor(QPalette::WindowText, view->palette().color(QPalette::PlaceholderText));
  setPalette(grey);
  viewport_->installEventFilter(this);
  hide();
}

void NoticeLine::SetNotice(const QString& text) {
  notice_ = text;
  hide();
  if (text.isEmpty()) {
    setText(QString());
    setAccessibleName(QString());
    return;
  }
  Place();
  // A line wider than the list is shortened in its middle where it names a path, which keeps its
  // start and its file name, and else wrapped at its spaces. Past the lines there is room for,
  // the rest is cut at its end: the start of a notice ("Nichts gelöscht: …") is never lost.
  const QFontMetrics metrics(font());
  QStringList lines;
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    if (line.contains(QLatin1Char('/')) || metrics.horizontalAdvance(line) <= width()) {
      lines << metrics.elidedText(line, Qt::ElideMiddle, width());
      continue;
    }
    QString wrapped;
    for (const QString& word : line.split(QLatin1Char(' '))) {
      const QString longer = wrapped.isEmpty() ? word : wrapped + QLatin1Char(' ') + word;
      if (!wrapped.isEmpty() && metrics.horizontalAdvance(longer) > width()) {
        lines << wrapped;
        wrapped = word;
      } else {
        wrapped = longer;
      }
    }
    lines << wrapped;
  }
  if (lines.size() > kLines) {
    const QString rest = lines.mid(kLines - 1).join(QLatin1Char(' '));
    lines.resize(kLines - 1);
    // The last line ends in "…" even where its own words would fit.
    const QString ellipsis(QChar(0x2026));
    QString last = metrics.elidedText(rest, Qt::ElideRight, width());
    if (!last.endsWith(ellipsis)) {
      last =
          metrics.elidedText(rest, Qt::ElideRight, width() - metrics.horizontalAdvance(ellipsis)) +
          ellipsis;
    }
    lines << last;
  }
  for (QString& line : lines) {
    line = metrics.elidedText(line, Qt::ElideRight, width());  // a word wider than the list
  }
  setText(lines.join(QLatin1Char('\n')));
  setAccessibleName(text);
  show();
}

void NoticeLine::Place() {
  const int height = QFontMetrics(font()).lineSpacing() * kLines;
  setGeometry(kMargin, viewport_->height() - height - kMargin, viewport_->width() - 2 * kMargin,
              height);
}

bool NoticeLine::eventFilter(QObject* watched, QEvent* event) {
  if (watched == viewport_ && event->type() == QEvent::Resize) {
    Place();
  }
  // The line lets the mouse through to the list below it; the list's tooltip over the line is
  // the whole notice, which the line may show shortened.
  if (watched == viewport_ && event->type() == QEvent::ToolTip && isVisible()) {
    auto* help = static_cast<QHelpEvent*>(event);
    if (geometry().contains(help->pos()) && !view_->indexAt(help->pos()).isValid()) {
      // Not the line's own tooltip: assistive technology would read its markup as the
      // notification's description.
      QToolTip::showText(help->globalPos(), ToolTipText(notice_), viewport_);
      return true;
    }
  }
  return QLabel::eventFilter(watched, event);
}

}  // namespace quorvane
