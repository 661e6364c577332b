// SPDX-License-Identifier: GPL-3.0-or-later
// A warning box: every message the window shows tells of something not done in full (a file
// not deleted, a search that ran out of room or memory, rows a list cannot hold).
#include "message_box.h"

#include <QMessageBox>

namespace quorvane {

void ShowMessage(QWidget* parent, const QString& text) {
  QMessageBox::warning(parent, QStringLiteral("Quorvane"), text);
}

}  // namespace quorvane
