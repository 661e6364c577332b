// SPDX-License-Identifier: GPL-3.0-or-later
// The window's notice: a few lines in the placeholder colour at the foot of PairPathsList, below
// its two rows, that say what the last search found and what the last action did ("Datei in den
// Papierkorb verschoben: …"). It is not a row and takes no input. What does not fit is cut at the
// end, never at the start; the tooltip over it is the whole notice. To assistive technology it is a
// notification that appears with each new notice, whole, however the lines are shortened on
// screen, so that a screen reader says it without the user going there.
#pragma once

#include <QLabel>
#include <QString>

class QAbstractItemView;

namespace quorvane {

class NoticeLine : public QLabel {
  Q_OBJECT

 public:
  // Lies at the foot of view's viewport; the view owns it.
  explicit NoticeLine(QAbstractItemView* view);

  // Shows text (lines separated by "\n") and announces it; "" shows nothing.
  void SetNotice(const QString& text);
  // The whole notice shown now.
  const QString& Notice() const { return notice_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Place();

  QAbstractItemView* view_;
  QWidget* viewport_;
  QString notice_;
};

// Makes NoticeLine answer as a notification; safe to call more than once.
void InstallNoticeAccessibility();

}  // namespace quorvane
