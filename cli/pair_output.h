// SPDX-License-Identifier: GPL-3.0-or-later
// The output of quorvane-find: one line per pair, the two full paths separated by a TAB, or the
// classes of identical files as groups or JSON lines; each path written with the escapes of
// escaped_text.h (which also keep the line format whole). Lines are gathered in a large buffer
// and written with fwrite, so that a million pairs cost a few hundred writes, and each pair or
// class is written as it is read off the classes, so that none is held.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "escaped_text.h"
#include "file_catalogue.h"
#include "pair_list.h"

namespace quorvane {

// Whole lines gathered in a large buffer and written with fwrite; the stream is flushed with
// every drained buffer, so that it never holds a cut line.
class LineWriter {
 public:
  explicit LineWriter(std::FILE* stream);
  // A write failed; what follows is not written.
  bool failed() const { return failed_; }
  // Writes what is buffered and flushes the stream; false if any write failed.
  bool Finish();

 protected:
  void EndLine();  // the buffer ends with a whole line

  std::string buffer_;

 private:
  void Drain();

  std::FILE* stream_;
  bool failed_ = false;
};

class PairWriter : public LineWriter {
 public:
  explicit PairWriter(std::FILE* stream) : LineWriter(stream) {}

  // One line: FullPath of the pair's first file, TAB, FullPath of its second, with the escaped
  // first path and folder kept from one line to the next: lines of many copies cost copies,
  // not escaping.
  void Write(const FileCatalogue& catalogue, Pair pair);

 private:
  std::int32_t firstPos_ = -1;
  std::string firstPath_;      // escaped, of the record at firstPos_
  std::string_view folder_;    // the folder text (shared by its records) last escaped
  std::string escapedFolder_;  // folder_ escaped, with the "/"
};

// The class reports: a class of identical files as its files' full paths, escaped. In groups
// form one path per line and an empty line after the class (the layout of fdupes and jdupes);
// in JSON form one line {"size": BYTES, "files": ["PATH", ...]}, each PATH a JSON string that
// holds the escaped path, so that the line is valid UTF-8 JSON and each string, read back, is
// what quorvane-rm --escaped takes.
class ClassWriter : public LineWriter {
 public:
  ClassWriter(std::FILE* stream, bool json) : LineWriter(stream), json_(json) {}

  // files: catalogue positions, in the order to write.
  void Write(const FileCatalogue& catalogue, const std::vector<std::int32_t>& files);

 private:
  bool json_;
  std::string path_;
};

}  // namespace quorvane
