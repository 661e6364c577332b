// SPDX-License-Identifier: GPL-3.0-or-later
// Tooltips that show paths and names as they stand: never taken for markup, and able to wrap
// at each "/" when a path is wider than the screen.
#pragma once

#include <QString>

namespace quorvane {

// The tooltip form of a plain text (lines separated by "\n").
QString ToolTipText(const QString& plain);

}  // namespace quorvane
