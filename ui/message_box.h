// SPDX-License-Identifier: GPL-3.0-or-later
// The program's modal message: a box titled "Quorvane" over the main window.
#pragma once

#include <QString>
#include <QWidget>

namespace quorvane {

// Shows text in a modal message box with an OK button and returns once the user closed it.
void ShowMessage(QWidget* parent, const QString& text);

}  // namespace quorvane
