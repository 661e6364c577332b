// SPDX-License-Identifier: GPL-3.0-or-later
// How bytes are shown as text: every case with its expected text written out.
#include "escaped_text.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvane {
namespace {

struct Case {
  std::string bytes;
  const char* shown;
};

const Case kCases[] = {
    {"", ""},
    {"plain name.txt", "plain name.txt"},
    // The backslash is escaped, so a name made of "a" and the byte 0x01 and the five-character
    // name "a\x01" show differently.
    {"back\\slash", "back\\\\slash"},
    {"a\x01", "a\\x01"},
    {"a\\x01", "a\\\\x01"},
    {"tab\tname", "tab\\tname"},
    {"new\nline", "new\\nline"},
    {std::string("nul\0byte", 8), "nul\\x00byte"},
    {"cr\r esc\x1b del\x7f", "cr\\x0d esc\\x1b del\\x7f"},
    // Valid UTF-8 stands as it is, from two to four bytes, up to U+10FFFF.
    {"Gr\xc3\xbc\xc3\x9f"
     "e \xe2\x82\xac \xf0\x9f\x98\x80 \xc2\xa0.",
     "Grüße € 😀 \xc2\xa0."},
    {"\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
    // C1 control characters are control characters too, escaped byte by byte.
    {"next\xc2\x85line \xc2\x9f", "next\\xc2\\x85line \\xc2\\x9f"},
    // Cut-off sequences: at the end, and followed by a byte that continues nothing.
    {"cut \xc3", "cut \\xc3"},
    {"cut \xe2\x82", "cut \\xe2\\x82"},
    {"cut \xf0\x9f\x98", "cut \\xf0\\x9f\\x98"},
    {"cut \xe2\x82x", "cut \\xe2\\x82x"},
    {"\xc3\xc3\xbc", "\\xc3ü"},
    {"lone \x80\xbf", "lone \\x80\\xbf"},
    // Overlong forms of "/" and of U+0800 .. U+FFFF.
    {"\xc0\xaf \xc1\xbf", "\\xc0\\xaf \\xc1\\xbf"},
    {"\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
    {"\xf0\x80\x80\xaf", "\\xf0\\x80\\x80\\xaf"},
    // Surrogates, which UTF-8 never encodes.
    {"\xed\xa0\x80 \xed\xbf\xbf", "\\xed\\xa0\\x80 \\xed\\xbf\\xbf"},
    // Past U+10FFFF, and bytes that start no sequence at all.
    {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
    {"\xf5\xf8\xfe\xff", "\\xf5\\xf8\\xfe\\xff"},
    // Latin-1 names, as an old disk holds them.
    {"caf\xe9 latin1 \xe4\xf6\xfc", "caf\\xe9 latin1 \\xe4\\xf6\\xfc"},
};

TEST(EscapedText, EveryCaseAsWrittenOut) {
  for (const Case& c : kCases) {
    EXPECT_EQ(Escaped(c.bytes), c.shown) << c.shown;
    std::string appended = "before:";
    AppendEscaped(appended, c.bytes);
    EXPECT_EQ(appended, std::string("before:") + c.shown);
  }
}

}  // namespace
}  // namespace quorvane
