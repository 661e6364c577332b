// SPDX-License-Identifier: GPL-3.0-or-later
// The short German help that F1 opens: what the window shows, which file the button deletes,
// the keys, the commands for whole trees, the version and the licence. Each feature adds its
// keys here, so that the help stays one text.
#pragma once

#include <QString>

namespace quorvane {

// The help in plain text, paragraphs separated by empty lines.
QString HelpText();

}  // namespace quorvane
