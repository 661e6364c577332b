// SPDX-License-Identifier: GPL-3.0-or-later
// The progress dialog of long work: what is being done, how far it got, and "Abbrechen".
#pragma once

#include <QDialog>

#include "long_work.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace quorvane {

class ProgressDialog : public QDialog {
  Q_OBJECT

 public:
  explicit ProgressDialog(QWidget* parent);

  // Shows the work's stage and counters as they are now.
  void Update(const LongWork& work);
  // After a cancel: says so until the work has stopped; the button takes no second press.
  void ShowCancelling();

 signals:
  // "Abbrechen", Esc or the dialog's close button.
  void CancelRequested();

 public slots:
  // Esc: asks for the cancel; the dialog stays until the work has stopped.
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QLabel* text_;
  QProgressBar* bar_;
  QPushButton* cancel_;
  bool cancelling_ = false;
};

}  // namespace quorvane
