// A warning box, since its only uses tell of a deletion that did not happen.
#include "message_box.h"

#include <QMessageBox>

namespace quorvane {

void ShowMessage(QWidget* parent, const QString& text) {
  QMessageBox::warning(parent, QStringLiteral("Quorvane"), text);
}

}  // namespace quorvane
