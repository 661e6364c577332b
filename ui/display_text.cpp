// Decoding of names for display, byte exact where the bytes are no text.
#include "display_text.h"

#include <cstdint>

namespace quorvane {
namespace {

// The length of the valid UTF-8 sequence at the start of bytes and its code point, or 0 when
// it is not one (overlong forms, surrogates and values past U+10FFFF included).
std::size_t ValidSequence(std::string_view bytes, char32_t& codePoint) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  std::size_t length = 0;
  char32_t min = 0;
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, min = 0x80, codePoint = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, min = 0x800, codePoint = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, min = 0x10000, codePoint = lead & 0x07;
  } else {
    return 0;
  }
  if (bytes.size() < length) {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(bytes[i]);
    if ((next & 0xC0) != 0x80) {
      return 0;
    }
    codePoint = (codePoint << 6) | (next & 0x3F);
  }
  if (codePoint < min || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
    return 0;
  }
  return length;
}

}  // namespace

QString DisplayText(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  QString text;
  text.reserve(static_cast<qsizetype>(bytes.size()));
  std::size_t runStart = 0;  // the valid text not yet added starts here
  std::size_t at = 0;
  const auto addRun = [&] {
    text += QString::fromUtf8(bytes.data() + runStart, static_cast<qsizetype>(at - runStart));
  };
  while (at < bytes.size()) {
    char32_t codePoint = 0;
    const std::size_t length = ValidSequence(bytes.substr(at), codePoint);
    if (length != 0 && codePoint >= 0x20 && codePoint != 0x7F) {
      at += length;
      continue;
    }
    addRun();
    const auto byte = static_cast<unsigned char>(bytes[at]);
    text += QLatin1String("\\x");
    text += QLatin1Char(kHex[byte >> 4]);
    text += QLatin1Char(kHex[byte & 0xF]);
    runStart = ++at;
  }
  addRun();
  return text;
}

}  // namespace quorvane
