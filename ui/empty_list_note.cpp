// SPDX-License-Identifier: GPL-3.0-or-later
// The note is painted before the view paints its rows; it is drawn only while there are none,
// so nothing covers it.
#include "empty_list_note.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QPainter>

namespace quorvane {
namespace {

constexpr int kMargin = 8;

}  // namespace

EmptyListNote::EmptyListNote(QAbstractItemView* view)
    : QObject(view), view_(view), viewport_(view->viewport()) {
  viewport_->installEventFilter(this);
}

void EmptyListNote::SetText(const QString& text) {
  text_ = text;
  viewport_->update();
}

QString EmptyListNote::Shown() const {
  const QAbstractItemModel* model = view_->model();
  if (text_.isEmpty() || (model != nullptr && model->rowCount(view_->rootIndex()) > 0)) {
    return {};
  }
  return text_;
}

bool EmptyListNote::eventFilter(QObject* watched, QEvent* event) {
  // The viewport still gets events while the view is destroyed; only a paint reaches the view.
  if (event->type() == QEvent::Paint && watched == viewport_) {
    const QString shown = Shown();
    if (!shown.isEmpty()) {
      QPainter painter(viewport_);
      painter.setFont(view_->font());
      painter.setPen(view_->palette().color(QPalette::PlaceholderText));
      painter.drawText(viewport_->rect().adjusted(kMargin, kMargin, -kMargin, -kMargin),
                       Qt::AlignCenter | Qt::TextWordWrap, shown);
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace quorvane
