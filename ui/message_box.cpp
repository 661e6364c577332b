// SPDX-License-Identifier: GPL-3.0-or-later
// A warning box: every message the window shows tells of something not done in full (a file
// not deleted, a folder not searched, a search that left things out or ran out of room or
// memory, rows a list cannot hold).
#include "message_box.h"

#include <QMessageBox>

namespace quorvane {

void ShowMessage(QWidget* parent, const QString& text, const QString& details) {
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Quorvane"), text, QMessageBox::Ok, parent);
  box.setObjectName(QStringLiteral("MessageBox"));
  box.setTextFormat(Qt::PlainText);
  if (!details.isEmpty()) {
    box.setDetailedText(details);
  }
  box.exec();
}

}  // namespace quorvane
