// SPDX-License-Identifier: GPL-3.0-or-later
// The help window that F1 opens over the main window: the help text to read (and to copy from)
// and "Schließen". It is not modal, so the user can keep it open beside the window.
#pragma once

#include <QDialog>

namespace quorvane {

class HelpWindow : public QDialog {
  Q_OBJECT

 public:
  explicit HelpWindow(QWidget* parent);
};

}  // namespace quorvane
