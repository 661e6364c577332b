// SPDX-License-Identifier: GPL-3.0-or-later
// Percent-encoding of paths.
#include "percent_encoding.h"

namespace quorvane {

// Works byte by byte: ASCII letters, digits and - . _ ~ / stay; any other byte becomes % and two
// uppercase hex digits.
std::string PercentEncoded(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(path.size());
  for (const char c : path) {
    // A negative char would give a negative index into kHex; 0xC3 gives C and 3.
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
        (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      text.push_back(c);
    } else {
      text.push_back('%');
      text.push_back(kHex[byte >> 4U]);
      text.push_back(kHex[byte & 0xFU]);
    }
  }
  return text;
}

}  // namespace quorvane
