// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the escapes of the pair lines back, and buffered writing of those lines.
#include "pair_output.h"

namespace quorvane {
namespace {

constexpr std::size_t kBufferSize = std::size_t{1} << 20;

}  // namespace

LineWriter::LineWriter(std::FILE* stream) : stream_(stream) {
  buffer_.reserve(kBufferSize + 4096);
}

void PairWriter::Write(const FileCatalogue& catalogue, Pair pair) {
  // Pairs come by first file, and the later files of a class mostly share folders: the first
  // path and the last folder are escaped once for all the lines they are in.
  if (pair.firstPos != firstPos_) {
    firstPos_ = pair.firstPos;
    firstPath_.clear();
    const FileRecord& first = catalogue[pair.firstPos];
    AppendFullPath(first, [this](std::string_view piece) { AppendEscaped(firstPath_, piece); });
  }
  buffer_ += firstPath_;
  buffer_ += '\t';
  const FileRecord& second = catalogue[pair.secondPos];
  const std::string_view folder = second.folder.view();
  if (folder.data() != folder_.data() || folder.size() != folder_.size()) {
    folder_ = folder;
    escapedFolder_.clear();
    AppendFolderPart(folder,
                     [this](std::string_view piece) { AppendEscaped(escapedFolder_, piece); });
  }
  buffer_ += escapedFolder_;
  AppendEscaped(buffer_, second.name);
  buffer_ += '\n';
  EndLine();
}

void LineWriter::EndLine() {
  if (buffer_.size() >= kBufferSize) {
    Drain();
  }
}

void LineWriter::Drain() {
  // Flushed at once, so that the stream never holds a cut line: whatever has been drained has
  // reached the file or pipe whole when the program ends by a signal between lines.
  if (!buffer_.empty() && !failed_ &&
      (std::fwrite(buffer_.data(), 1, buffer_.size(), stream_) != buffer_.size() ||
       std::fflush(stream_) != 0)) {
    failed_ = true;
  }
  buffer_.clear();
}

bool LineWriter::Finish() {
  Drain();
  if (std::fflush(stream_) != 0) {
    failed_ = true;
  }
  return !failed_;
}

void ClassWriter::Write(const FileCatalogue& catalogue, const std::vector<std::int32_t>& files) {
  if (!json_) {
    for (const std::int32_t pos : files) {
      AppendFullPath(catalogue[pos],
                     [this](std::string_view piece) { AppendEscaped(buffer_, piece); });
      buffer_ += '\n';
    }
    buffer_ += '\n';
    EndLine();
    return;
  }
  buffer_ += "{\"size\": ";
  buffer_ += files.empty() ? "0" : std::to_string(catalogue[files.front()].size);
  buffer_ += ", \"files\": [";
  for (std::size_t i = 0; i < files.size(); ++i) {
    path_.clear();
    AppendFullPath(catalogue[files[i]],
                   [this](std::string_view piece) { AppendEscaped(path_, piece); });
    buffer_ += i == 0 ? "" : ", ";
    AppendJsonString(buffer_, path_);
  }
  buffer_ += "]}\n";
  EndLine();
}

}  // namespace quorvane
