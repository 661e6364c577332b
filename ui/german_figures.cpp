// SPDX-License-Identifier: GPL-3.0-or-later
// The core's words as the window's text.
#include "german_figures.h"

#include "german_counts.h"

namespace quorvane {

QString CountText(std::int64_t n, std::string_view one, std::string_view many) {
  return QString::fromStdString(CountOf(n, one, many));
}

QString SizeText(std::int64_t bytes) {
  return QString::fromStdString(BytesText(bytes));
}

}  // namespace quorvane
