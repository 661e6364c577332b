// SPDX-License-Identifier: GPL-3.0-or-later
// File-system bytes in the percent-encoded form of URIs and trash info files, so that any bytes,
// UTF-8 or not, come through exactly.
#pragma once

#include <string>
#include <string_view>

namespace quorvane {

// path with every byte but ASCII letters, digits, "-._~" and "/" as %XX (upper-case hex).
std::string PercentEncoded(std::string_view path);

}  // namespace quorvane
