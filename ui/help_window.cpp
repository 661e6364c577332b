// SPDX-License-Identifier: GPL-3.0-or-later
// A read-only plain text view, which a screen reader reads line by line and the keyboard
// scrolls; Esc closes the window as "Schließen" does.
#include "help_window.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "help_text.h"

namespace quorvane {

HelpWindow::HelpWindow(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("HelpWindow"));
  setWindowTitle(QStringLiteral("Quorvane – Hilfe"));
  setAttribute(Qt::WA_DeleteOnClose);
  auto* text = new QPlainTextEdit(HelpText(), this);
  text->setObjectName(QStringLiteral("HelpText"));
  text->setReadOnly(true);
  text->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
  text->setAccessibleName(QStringLiteral("Hilfe"));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Schließen"));
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text);
  layout->addWidget(buttons);
  resize(560, 460);
}

}  // namespace quorvane
