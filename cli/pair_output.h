// The output of quorvane-find: one line per pair, the two full paths separated by a TAB, with
// the bytes that would break the line format written as escapes. Lines are gathered in a large
// buffer and written with fwrite, so that a million pairs cost a few hundred writes, and each
// pair is written as it is read off the classes, so that no pair is held.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "file_catalogue.h"

namespace quorvane {

// Appends text to out with "\" as "\\", TAB as "\t", newline as "\n", every other byte below
// 0x20 and 0x7F as "\x" and two lower-case hex digits; all other bytes as they are.
void AppendEscaped(std::string& out, std::string_view text);

// The text that AppendEscaped wrote as text, for paths a script takes from those lines; nullopt
// for a "\" that starts none of those escapes.
std::optional<std::string> Unescaped(std::string_view text);

class PairWriter {
 public:
  explicit PairWriter(std::FILE* stream);

  // One line: FullPath(first), TAB, FullPath(second).
  void Write(const FileRecord& first, const FileRecord& second);
  // A write failed; what follows is not written.
  bool failed() const { return failed_; }
  // Writes what is buffered and flushes the stream; false if any write failed.
  bool Finish();

 private:
  void AppendPath(const FileRecord& record);
  void Drain();

  std::FILE* stream_;
  std::string buffer_;
  bool failed_ = false;
};

}  // namespace quorvane
