// SPDX-License-Identifier: GPL-3.0-or-later
// Bytes shown as unambiguous UTF-8 text.
#include "escaped_text.h"

namespace quorvane {
namespace {

// The length of the valid UTF-8 sequence of two to four bytes at the start of bytes (whose
// first byte is 0x80 or above) and its code point, or 0 when it is not one.
std::size_t ValidSequence(std::string_view bytes, char32_t& codePoint) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  std::size_t length = 0;
  char32_t min = 0;
  // The lead byte fixes the length, its own payload bits and min, the smallest code point that
  // needs this length.
  if ((lead & 0xE0) == 0xC0) {
    length = 2, min = 0x80, codePoint = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, min = 0x800, codePoint = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, min = 0x10000, codePoint = lead & 0x07;
  } else {
    // A continuation byte (0x80 to 0xBF) or 0xF8 and above can't start a sequence.
    return 0;
  }
  // Must come before the loop, which reads bytes up to length - 1; a sequence cut off at the end
  // counts as invalid.
  if (bytes.size() < length) {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(bytes[i]);
    if ((next & 0xC0) != 0x80) {
      return 0;
    }
    // Each continuation byte adds six bits: C3 A4 gives (3 << 6) | 0x24 = 0xE4, "ä".
    codePoint = (codePoint << 6) | (next & 0x3F);
  }
  // Refuses overlong forms (C0 AF would decode to 0x2F, below min 0x80), values beyond Unicode and
  // UTF-16 surrogates.
  if (codePoint < min || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
    return 0;
  }
  return length;
}

// Writes exactly two digits, which is what Unescaped reads back after \x.
void AppendHex(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0xF];
}

}  // namespace

// Plain stretches are copied in one append: at runs ahead while plainFrom marks where the pending
// stretch begins, and only a byte to be escaped flushes it.
void AppendEscaped(std::string& out, std::string_view bytes) {
  std::size_t plainFrom = 0;  // the bytes not yet added that stand as they are start here
  std::size_t at = 0;
  while (at < bytes.size()) {
    // Where char is signed, bytes from 0x80 up would be negative and the comparisons below would
    // go wrong.
    const auto byte = static_cast<unsigned char>(bytes[at]);
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      ++at;  // most names are plain ASCII: one comparison per byte
      continue;
    }
    std::size_t length = 1;
    if (byte >= 0x80) {
      char32_t codePoint = 0;
      length = ValidSequence(bytes.substr(at), codePoint);
      if (length != 0 && codePoint >= 0xA0) {
        at += length;
        continue;
      }
      // A C1 control character is escaped byte by byte, as an invalid byte is.
      length = length == 0 ? 1 : length;
    }
    // The pending stretch has to go out before the escape to keep the byte order.
    out.append(bytes.substr(plainFrom, at - plainFrom));
    // length is above 1 only for a C1 control: U+0085 is C2 85 and becomes \xc2\x85.
    for (std::size_t i = 0; i < length; ++i) {
      const auto escaped = static_cast<unsigned char>(bytes[at + i]);
      if (escaped == '\\') {
        out += "\\\\";
      } else if (escaped == '\t') {
        out += "\\t";
      } else if (escaped == '\n') {
        out += "\\n";
      } else {
        AppendHex(out, escaped);
      }
    }
    at += length;
    plainFrom = at;
  }
  out.append(bytes.substr(plainFrom));
}

std::string Escaped(std::string_view bytes) {
  std::string text;
  // No byte gets shorter when escaped, so this is the least the text will need.
  text.reserve(bytes.size());
  AppendEscaped(text, bytes);
  return text;
}

// Reverses Escaped, except that a NUL byte is refused. Bytes other than a backslash pass
// unchecked, so the result need not be valid UTF-8. fault may be null and is written only on
// refusal.
std::optional<std::string> Unescaped(std::string_view text, EscapeFault* fault) {
  const auto refuse = [fault](EscapeFault why) -> std::optional<std::string> {
    if (fault != nullptr) {
      *fault = why;
    }
    return std::nullopt;
  };
  auto hexValue = [](char c) -> int {
    if (c >= '0' && c <= '9') {
      return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
      return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
      return c - 'A' + 10;
    }
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    // Steps to the character after the backslash; a lone backslash at the end has none.
    if (++i == text.size()) {
      return refuse(EscapeFault::kUnknown);
    }
    switch (text[i]) {
      case '\\':
        out += '\\';
        break;
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      case 'x': {
        // Both digits must lie inside text: for \x4 at the end, i + 2 equals the size, so nothing
        // is read and the escape is refused.
        const int high = i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
        if (high < 0 || low < 0) {
          return refuse(EscapeFault::kUnknown);
        }
        if (high == 0 && low == 0) {
          return refuse(EscapeFault::kNul);
        }
        out += static_cast<char>(high * 16 + low);
        // Skips the two digits, the loop's own ++i then moves on: \x41 adds 4 * 16 + 1 = 65, "A".
        i += 2;
        break;
      }
      default:
        return refuse(EscapeFault::kUnknown);
    }
  }
  return out;
}

const char* EscapeFaultText(EscapeFault fault) {
  return fault == EscapeFault::kNul
             ? "\\x00 steht für ein Nullbyte, und das kann in keinem Pfad stehen"
             : "unbekanntes Escape (es gelten \\\\ \\t \\n \\xHH)";
}

// Expects text already escaped by AppendEscaped, since only backslash and quote are handled and
// JSON forbids raw control characters. A tab arrives as \t and leaves as \\t, so a JSON reader
// gets the escaped form back.
void AppendJsonString(std::string& out, std::string_view escaped) {
  out += '"';
  for (const char c : escaped) {
    if (c == '\\' || c == '"') {
      out += '\\';
    }
    out += c;
  }
  out += '"';
}

}  // namespace quorvane
