// Escaping and buffered writing of the pair lines.
#include "pair_output.h"

namespace quorvane {
namespace {

constexpr std::size_t kBufferSize = std::size_t{1} << 20;

bool NeedsEscape(unsigned char byte) {
  return byte < 0x20 || byte == 0x7F || byte == '\\';
}

}  // namespace

void AppendEscaped(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::size_t plainFrom = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (!NeedsEscape(byte)) {
      continue;
    }
    out.append(text.substr(plainFrom, i - plainFrom));
    plainFrom = i + 1;
    switch (byte) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        out += "\\x";
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
        break;
    }
  }
  out.append(text.substr(plainFrom));
}

std::optional<std::string> Unescaped(std::string_view text) {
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
    if (++i == text.size()) {
      return std::nullopt;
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
        const int high = i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
        if (high < 0 || low < 0) {
          return std::nullopt;
        }
        out += static_cast<char>(high * 16 + low);
        i += 2;
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return out;
}

PairWriter::PairWriter(std::FILE* stream) : stream_(stream) {
  buffer_.reserve(kBufferSize + 4096);
}

void PairWriter::AppendPath(const FileRecord& record) {
  // FullPath's shape (folder, "/", name) without building the path as a string of its own.
  AppendEscaped(buffer_, record.folder.view());
  buffer_ += '/';
  AppendEscaped(buffer_, record.name);
}

void PairWriter::Write(const FileRecord& first, const FileRecord& second) {
  AppendPath(first);
  buffer_ += '\t';
  AppendPath(second);
  EndLine();
}

const std::string& PairWriter::EscapedPath(const FileCatalogue& catalogue, std::int32_t pos) {
  const auto [it, made] = escaped_.try_emplace(pos);
  if (made) {
    const FileRecord& record = catalogue[pos];
    AppendEscaped(it->second, record.folder.view());
    it->second += '/';
    AppendEscaped(it->second, record.name);
  }
  return it->second;
}

void PairWriter::Write(const FileCatalogue& catalogue, Pair pair) {
  // Pairs come by first file, so its path is looked up once for all its lines.
  if (pair.firstPos != firstPos_ || firstPath_ == nullptr) {
    firstPos_ = pair.firstPos;
    firstPath_ = &EscapedPath(catalogue, pair.firstPos);
  }
  buffer_ += *firstPath_;
  buffer_ += '\t';
  buffer_ += EscapedPath(catalogue, pair.secondPos);
  EndLine();
}

void PairWriter::EndLine() {
  buffer_ += '\n';
  if (buffer_.size() >= kBufferSize) {
    Drain();
  }
}

void PairWriter::Drain() {
  if (!buffer_.empty() && !failed_ &&
      std::fwrite(buffer_.data(), 1, buffer_.size(), stream_) != buffer_.size()) {
    failed_ = true;
  }
  buffer_.clear();
}

bool PairWriter::Finish() {
  Drain();
  if (std::fflush(stream_) != 0) {
    failed_ = true;
  }
  return !failed_;
}

}  // namespace quorvane
