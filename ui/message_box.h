// SPDX-License-Identifier: GPL-3.0-or-later
// The program's modal message: a box titled "Quorvane" over the main window.
#pragma once

#include <QString>
#include <QWidget>

namespace quorvane {

// Shows text in a modal message box with an OK button and returns once the user closed it;
// details, unless empty, behind the box's "Details" button, as a list to read and copy from.
void ShowMessage(QWidget* parent, const QString& text, const QString& details = {});

}  // namespace quorvane
