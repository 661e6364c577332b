// SPDX-License-Identifier: GPL-3.0-or-later
// A greyed, centred note in an empty list ("Keine Dateien gefunden."), drawn on the list's
// viewport and never a row: the list's rows and their count stay what the commands put there.
#pragma once

#include <QObject>
#include <QString>

class QAbstractItemView;
class QWidget;

namespace quorvane {

class EmptyListNote : public QObject {
  Q_OBJECT

 public:
  // Watches the view's viewport; the view owns the note.
  explicit EmptyListNote(QAbstractItemView* view);

  // The note to draw while the list has no rows; "" draws none.
  void SetText(const QString& text);
  // The note drawn now: the text while the list is empty, else "".
  QString Shown() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QAbstractItemView* view_;
  QWidget* viewport_;
  QString text_;
};

}  // namespace quorvane
