// SPDX-License-Identifier: GPL-3.0-or-later
// Reading and writing the class reports, in their groups and JSON forms.
#include "duplicate_report.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "escaped_text.h"
#include "folder_entry.h"
#include "program_paths.h"

namespace quorvane {
namespace {

// A JSON reader for the one shape of a JSON class line, {"size": N, "files": ["...", ...]},
// with the keys in any order and any white space; other keys with a string, number, true, false
// or null are passed over. The strings are JSON's, holding the escaped paths.
class JsonLine {
 public:
  // The reader only views the text, so the line's buffer must outlive it. ReadReport meets this by
  // making one reader per line and finishing with it before the next getline.
  explicit JsonLine(std::string_view text) : text_(text) {}

  // Paths are appended to escaped without clearing it, and group.size may be set even when false
  // is returned, so the caller empties the one and discards the other. A line without "size"
  // leaves group.size as it came in.
  bool Read(ReportGroup& group, std::vector<std::string>& escaped) {
    bool haveFiles = false;
    if (!Take('{')) {
      return false;
    }
    // An empty object has no "files" and is refused here, which lets the loop below demand a key
    // after the brace and after each comma, so a trailing comma fails too.
    if (Take('}')) {
      return false;
    }
    do {
      std::string key;
      if (!String(key) || !Take(':')) {
        return false;
      }
      if (key == "size") {
        if (!Number(group.size)) {
          return false;
        }
      } else if (key == "files") {
        if (!Take('[')) {
          return false;
        }
        haveFiles = true;
        if (!Take(']')) {
          do {
            std::string path;
            if (!String(path)) {
              return false;
            }
            escaped.push_back(std::move(path));
          } while (Take(','));
          if (!Take(']')) {
            return false;
          }
        }
      } else if (!SkipValue()) {
        return false;
      }
    } while (Take(','));
    if (!Take('}')) {
      return false;
    }
    // Nothing but white space may follow the closing brace; a second object on the same line makes
    // the whole line unreadable.
    Space();
    return haveFiles && at_ == text_.size();
  }

 private:
  // A line feed is not skipped, since ReadReport has cut it off already; a carriage return is, so
  // lines ending in CR LF still parse.
  void Space() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r')) {
      ++at_;
    }
  }
  // Consumes c only on a match; on a mismatch just the white space is gone, so callers can try one
  // character after another.
  bool Take(char c) {
    Space();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  bool Number(std::int64_t& value) {
    Space();
    const std::size_t start = at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
      ++at_;
    }
    // Eighteen digits are at most 999999999999999999, which fits 64 signed bits, so stoll below
    // cannot throw for range. A sign, or a fraction such as 1.5, fails: the 1 is read and the
    // point is then neither comma nor brace.
    if (at_ == start || at_ - start > 18) {
      return false;
    }
    value = std::stoll(std::string(text_.substr(start, at_ - start)));
    return true;
  }
  // Spreads the code point's bits over one to four bytes, six to each continuation byte. U+00E9
  // gives 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9.
  static void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  // Takes exactly four hex digits of either case; the length is checked first, so the loop can
  // index without testing the end again.
  bool Hex4(char32_t& value) {
    if (at_ + 4 > text_.size()) {
      return false;
    }
    value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[at_++];
      const int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
      if (digit < 0) {
        return false;
      }
      value = value * 16 + static_cast<char32_t>(digit);
    }
    return true;
  }
  bool String(std::string& out) {
    if (!Take('"')) {
      return false;
    }
    // Bytes from 0x80 up are copied as they stand and not checked to be UTF-8. Running out of text
    // before the closing quote ends in the false after the loop.
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') {
        return true;
      }
      if (static_cast<unsigned char>(c) < 0x20) {
        return false;
      }
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ == text_.size()) {
        return false;
      }
      const char e = text_[at_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          char32_t unit = 0;
          if (!Hex4(unit)) {
            return false;
          }
          if (unit >= 0xD800 && unit < 0xDC00) {
            char32_t low = 0;
            if (at_ + 2 > text_.size() || text_[at_] != '\\' || text_[at_ + 1] != 'u') {
              return false;
            }
            at_ += 2;
            if (!Hex4(low) || low < 0xDC00 || low >= 0xE000) {
              return false;
            }
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          } else if (unit >= 0xDC00 && unit < 0xE000) {
            return false;
          }
          AppendUtf8(out, unit);
          break;
        }
        default:
          return false;
      }
    }
    return false;
  }
  // Only flat values are passed over: an array or object matches none of the branches, moves
  // nothing and so gives false. Numbers are taken as any run of number characters, without a check
  // of their form.
  bool SkipValue() {
    Space();
    if (at_ < text_.size() && text_[at_] == '"') {
      std::string ignored;
      return String(ignored);
    }
    for (const std::string_view word : {"true", "false", "null"}) {
      if (text_.substr(at_, word.size()) == word) {
        at_ += word.size();
        return true;
      }
    }
    const std::size_t start = at_;
    while (at_ < text_.size() &&
           (std::string_view("0123456789+-.eE").find(text_[at_]) != std::string_view::npos)) {
      ++at_;
    }
    return at_ > start;
  }

  // The position never passes text_.size(), which keeps the substr in SkipValue from throwing.
  std::string_view text_;
  std::size_t at_ = 0;
};

// The path of a report's line: escapes undone, from the working folder; nullopt with fault set.
std::optional<std::string> PathOf(std::string_view escaped, std::string& fault) {
  EscapeFault why{};
  std::optional<std::string> path = Unescaped(escaped, &why);
  if (!path) {
    fault = EscapeFaultText(why);
    return std::nullopt;
  }
  if (path->empty()) {
    fault = "ein leerer Pfad";
    return std::nullopt;
  }
  std::optional<std::string> absolute = FromWorkingFolder(*path);
  if (!absolute) {
    fault = "ein relativer Pfad, und der Arbeitsordner ist nicht bestimmbar";
  }
  return absolute;
}

}  // namespace

// Reads until the end or the first fault, and gives all groups or none: a fault anywhere drops
// those already read. Groups left with fewer than two files are dropped without a fault.
ReportReading ReadReport(std::FILE* stream) {
  ReportReading reading;
  ReportGroup current;
  const auto endGroup = [&] {
    if (current.files.size() >= 2) {
      reading.groups.push_back(std::move(current));
    }
    // The push above leaves current moved from, so it is set afresh here; this also stops the size
    // and files of a dropped group from leaking into the next.
    current = ReportGroup();
  };
  // getline allocates and grows this buffer and reuses it for each line, so line is valid only
  // until the next call, and one free after the loop suffices, which is why faults break rather
  // than return.
  char* buffer = nullptr;
  std::size_t capacity = 0;
  long number = 0;
  bool formatKnown = false;
  std::vector<std::string> escaped;
  for (;;) {
    errno = 0;
    const ssize_t length = ::getline(&buffer, &capacity, stream);
    if (length < 0) {
      if (std::ferror(stream)) {
        reading.fault = "der Bericht kann nicht gelesen werden";
      }
      break;
    }
    ++number;
    std::string_view line(buffer, static_cast<std::size_t>(length));
    if (!line.empty() && line.back() == '\n') {
      line.remove_suffix(1);
    }
    // In the groups form a blank line closes a group. Several in a row do no harm, as an empty
    // group is dropped, and blank lines before the first text do not settle the format.
    if (line.empty()) {
      endGroup();
      continue;
    }
    // The first line that is not empty decides for the whole stream; a later line in the other
    // form is judged by this format and not looked at afresh.
    if (!formatKnown) {
      formatKnown = true;
      const auto start = line.find_first_not_of(" \t\r");
      reading.format = start != std::string_view::npos && line[start] == '{'
                           ? ReportFormat::kJson
                           : ReportFormat::kGroups;
    }
    const std::string where = "Zeile " + std::to_string(number) + ": ";
    std::string fault;
    if (reading.format == ReportFormat::kGroups) {
      if (line.find('\t') != std::string_view::npos) {
        reading.fault = where + "ein Tabulatorzeichen, also keine Ausgabe von --format groups";
        break;
      }
      std::optional<std::string> path = PathOf(line, fault);
      if (!path) {
        reading.fault = where + fault;
        break;
      }
      current.files.push_back(std::move(*path));
      continue;
    }
    escaped.clear();
    if (!JsonLine(line).Read(current, escaped)) {
      reading.fault = where + "keine Gruppe von --format json ({\"size\": …, \"files\": […]})";
      break;
    }
    for (const std::string& text : escaped) {
      std::optional<std::string> path = PathOf(text, fault);
      if (!path) {
        reading.fault = where + fault;
        break;
      }
      current.files.push_back(std::move(*path));
    }
    // The break above leaves only the loop over the paths, so the fault has to end the reading
    // here.
    if (!reading.fault.empty()) {
      break;
    }
    endGroup();
  }
  std::free(buffer);
  if (!reading.fault.empty()) {
    reading.groups.clear();
    return reading;
  }
  // The last group of the groups form may end with the stream instead of a blank line. After JSON
  // lines current is already empty and this adds nothing.
  endGroup();
  return reading;
}

ReportReading ReadReportFile(const std::string& path) {
  // The "e" opens the descriptor close-on-exec, so programs started meanwhile do not inherit it.
  std::FILE* stream = std::fopen(path.c_str(), "re");
  if (stream == nullptr) {
    ReportReading reading;
    reading.fault = "der Bericht kann nicht geöffnet werden";
    return reading;
  }
  ReportReading reading = ReadReport(stream);
  std::fclose(stream);
  return reading;
}

// The groups form carries no size, so a report read back from it has none to offer; the JSON form
// keeps it, with a negative size written as 0 because the reader takes digits only.
void AppendReportGroup(std::string& out, const ReportGroup& group, ReportFormat format) {
  if (format == ReportFormat::kGroups) {
    for (const std::string& path : group.files) {
      AppendEscaped(out, path);
      out += '\n';
    }
    out += '\n';
    return;
  }
  out += "{\"size\": ";
  out += std::to_string(group.size < 0 ? 0 : group.size);
  out += ", \"files\": [";
  std::string escaped;
  for (std::size_t i = 0; i < group.files.size(); ++i) {
    escaped.clear();
    // Two layers: the path is escaped first and the result then quoted as a JSON string.
    // ReadReport undoes them in reverse, JsonLine first and PathOf after.
    AppendEscaped(escaped, group.files[i]);
    out += i == 0 ? "" : ", ";
    AppendJsonString(out, escaped);
  }
  out += "]}\n";
}

int WriteReportFile(const std::string& path, const std::vector<ReportGroup>& groups,
                    ReportFormat format) {
  // A hidden name beside it, of the report's own name: a write cut off by a crash leaves a file
  // that says whose it is (and no aside name of the guard, which names a user's file).
  const auto slash = path.rfind('/');
  // The slash stays with the folder: "a/b.txt" gives "a/" and "b.txt", and a bare name gives an
  // empty folder. Being in the same folder keeps the temporary file on the same file system, which
  // rename needs.
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temporary = folder + "." + std::string(NameStart(name, 200)) + ".XXXXXX";
  // mkstemp replaces the six X in place, so temporary holds the real name for the rename and
  // unlink below.
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) {
    return errno;
  }
  std::string text;
  int error = 0;
  const auto drain = [&] {
    std::string_view rest(text);
    while (!rest.empty() && error == 0) {
      // write may take only part of the text, so what it took is cut off and the rest tried again;
      // an interrupted call changes nothing and is repeated.
      const ssize_t written = ::write(fd, rest.data(), rest.size());
      if (written < 0 && errno != EINTR) {
        error = errno;
      } else if (written > 0) {
        rest.remove_prefix(static_cast<std::size_t>(written));
      }
    }
    text.clear();
  };
  for (const ReportGroup& group : groups) {
    AppendReportGroup(text, group, format);
    // Writing out at 1 MiB keeps a long report from being held in memory whole. After an error
    // drain only discards the text, so the remaining groups cost no more writes.
    if (text.size() >= (std::size_t{1} << 20)) {
      drain();
    }
  }
  drain();
  // A new report is readable as the file it replaces was, or as a new file would be.
  struct stat old {};
  // The mask can only be read by setting it, hence the second call that puts it back.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // mkstemp makes the file readable by its owner alone, so the mode must be set explicitly. With
  // no old report and a mask of 022, it becomes 0644.
  const mode_t mode = ::stat(path.c_str(), &old) == 0 ? old.st_mode & 07777 : 0666 & ~mask;
  if (error == 0 && ::fchmod(fd, mode) != 0) {
    error = errno;
  }
  // The data must reach the disk before the rename, or a crash could leave the report's name on a
  // file without its content.
  if (error == 0 && ::fsync(fd) != 0) {
    error = errno;
  }
  // The descriptor is closed whatever went before, but a failure here counts only if there was no
  // earlier one, so the first error is what the caller gets.
  if (::close(fd) != 0 && error == 0) {
    error = errno;
  }
  // Only this step touches the old report, and it swaps the name in one go; any earlier failure
  // leaves that report as it was.
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) {
    error = errno;
  }
  if (error != 0) {
    ::unlink(temporary.c_str());
  }
  return error;
}

// Gives one entry per listed path, in the report's order. The size is the report's own claim,
// passed on without comparing it with the files.
PlanGroupFiles LookAtGroup(const ReportGroup& group) {
  PlanGroupFiles files;
  files.size = group.size;
  files.files.reserve(group.files.size());
  for (const std::string& path : group.files) {
    files.files.push_back(LookAtFile(path));
  }
  return files;
}

}  // namespace quorvane
