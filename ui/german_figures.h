// SPDX-License-Identifier: GPL-3.0-or-later
// Figures as the window words them, in the core's German wording (german_counts.h): counts with
// their noun, and sizes in binary units with a decimal comma ("57,0 MiB").
#pragma once

#include <QString>
#include <cstdint>
#include <string_view>

namespace quorvane {

// "1 Datei", "12.345 Dateien".
QString CountText(std::int64_t n, std::string_view one, std::string_view many);
// "57,0 MiB", "1.000 Bytes".
QString SizeText(std::int64_t bytes);

}  // namespace quorvane
