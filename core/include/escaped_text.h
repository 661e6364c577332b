// SPDX-License-Identifier: GPL-3.0-or-later
// Bytes from the file system (names, paths, the details of a message) as text that keeps every
// two byte strings apart, for the window and the command lines alike: a name is bytes, not
// text, and two files must never look like one path.
#pragma once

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

}  // namespace quorvane
