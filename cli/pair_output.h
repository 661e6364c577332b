// The output of quorvane-find: one line per pair, the two full paths separated by a TAB, with
// the bytes that would break the line format written as escapes. Lines are gathered in a large
// buffer and written with fwrite, so that a million pairs cost a few hundred writes, and each
// pair is written as it is read off the classes, so that no pair is held.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "file_catalogue.h"
#include "pair_list.h"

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
  // The same line for a pair of catalogue positions. Each file's escaped path is made once and
  // kept: a file with k - 1 copies is in k - 1 lines, so the lines cost copies, not escaping.
  void Write(const FileCatalogue& catalogue, Pair pair);
  // A write failed; what follows is not written.
  bool failed() const { return failed_; }
  // Writes what is buffered and flushes the stream; false if any write failed.
  bool Finish();

 private:
  void AppendPath(const FileRecord& record);
  const std::string& EscapedPath(const FileCatalogue& catalogue, std::int32_t pos);
  void EndLine();
  void Drain();

  std::FILE* stream_;
  std::string buffer_;
  bool failed_ = false;
  std::unordered_map<std::int32_t, std::string> escaped_;  // by catalogue position
  std::int32_t firstPos_ = -1;
  const std::string* firstPath_ = nullptr;  // escaped_[firstPos_]; map nodes do not move
};

}  // namespace quorvane
