// SPDX-License-Identifier: GPL-3.0-or-later
// File-system bytes as the window shows them: the core's escaped text (the same that
// quorvane-find writes), so that two names that differ only in bytes that are no text still
// look different.
#pragma once

#include <QString>
#include <string_view>

#include "escaped_text.h"

namespace quorvane {

inline QString DisplayText(std::string_view bytes) {
  return QString::fromStdString(Escaped(bytes));
}

}  // namespace quorvane
