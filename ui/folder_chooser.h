// SPDX-License-Identifier: GPL-3.0-or-later
// The folder chooser: Qt's own modal folder dialog, in German, with a field for typing a path.
#pragma once

#include <QString>
#include <QWidget>
#include <string>

namespace quorvane {

// Shows the dialog titled with the instruction, owned by owner, opened with initialFolder
// selected. Gives the chosen folder's absolute path (file-system bytes) ending in "/", or ""
// when the user cancels. Returns only after the dialog has closed.
std::string ChooseFolder(const QString& instruction, const std::string& initialFolder,
                         QWidget* owner);

}  // namespace quorvane
