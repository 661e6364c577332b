// SPDX-License-Identifier: GPL-3.0-or-later
// Bytes from the file system (names, paths, the details of a message) as text that keeps every
// two byte strings apart, for the window and the command lines alike: a name is bytes, not
// text, and two files must never look like one path.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// Appends bytes to out as valid UTF-8: "\" as "\\", TAB as "\t", newline as "\n", every other
// control character (below 0x20, 0x7F, and U+0080 to U+009F) and every byte that is not part of
// valid UTF-8 (a cut-off sequence, an overlong form, a surrogate, a value past U+10FFFF) as "\x"
// and two lower-case hex digits per byte; all other characters as they are. Reading "\\", "\t",
// "\n" and "\xHH" back gives the bytes again, so different bytes always give different texts.
void AppendEscaped(std::string& out, std::string_view bytes);

// The same as a string of its own.
std::string Escaped(std::string_view bytes);

// Why Unescaped gave no text.
enum class EscapeFault {
  kUnknown,  // a "\" that starts none of the escapes
  kNul,      // "\x00": no path holds a NUL, and a path cut at it would name another file
};

// The bytes that AppendEscaped (escaped_text.h) wrote as text, for paths a script takes from
// those lines; nullopt for a "\" that starts none of those escapes or for "\x00", with fault, if
// given, saying which.
std::optional<std::string> Unescaped(std::string_view text, EscapeFault* fault = nullptr);

// The German words for a fault, for a message about wrong usage.
const char* EscapeFaultText(EscapeFault fault);

// Appends the escaped text of a path (AppendEscaped's output) as a JSON string, quotes
// included: the escaped text holds no control character and is valid UTF-8, so only its
// backslashes and quotes need JSON's escapes.
void AppendJsonString(std::string& out, std::string_view escaped);

}  // namespace quorvane
