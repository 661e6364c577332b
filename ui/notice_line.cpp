// SPDX-License-Identifier: GPL-3.0-or-later
// Each notice hides the line and shows it again: the showing is the event a screen reader
// announces a notification on, and it comes even when the text is the same as before (a second
// deletion of the same name).
#include "notice_line.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFontMetrics>
#include <QStringList>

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
    : QLabel(view->viewport()), viewport_(view->viewport()) {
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
  // start and its file name, and else wrapped at its spaces.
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
  return QLabel::eventFilter(watched, event);
}

}  // namespace quorvane
