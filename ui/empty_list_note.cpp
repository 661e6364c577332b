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

EmptyListNote::EmptyListNote(QAbstractItemView* view) : QObject(view), view_(view) {
  view_->viewport()->installEventFilter(this);
}

void EmptyListNote::SetText(const QString& text) {
  text_ = text;
  view_->viewport()->update();
}

QString EmptyListNote::Shown() const {
  const QAbstractItemModel* model = view_->model();
  if (text_.isEmpty() || (model != nullptr && model->rowCount(view_->rootIndex()) > 0)) {
    return {};
  }
  return text_;
}

bool EmptyListNote::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view_->viewport() && event->type() == QEvent::Paint) {
    const QString shown = Shown();
    if (!shown.isEmpty()) {
      QPainter painter(view_->viewport());
      painter.setFont(view_->font());
      painter.setPen(view_->palette().color(QPalette::PlaceholderText));
      painter.drawText(view_->viewport()->rect().adjusted(kMargin, kMargin, -kMargin, -kMargin),
                       Qt::AlignCenter | Qt::TextWordWrap, shown);
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace quorvane
