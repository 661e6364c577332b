// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a groups report, and the keep rules.
#include "group_report.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "pair_output.h"
#include "program_paths.h"

namespace quorvane {
namespace {

bool Earlier(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
}

// Whether real, or a folder above it, is the folder with status folder on disk.
bool RealPathBelow(std::string step, const struct stat& folder) {
  for (;;) {
    struct stat status {};
    if (::stat(step.c_str(), &status) == 0 && status.st_dev == folder.st_dev &&
        status.st_ino == folder.st_ino) {
      return true;
    }
    const auto up = step.rfind('/');
    if (step.size() <= 1 || up == std::string::npos) {
      return false;
    }
    step.resize(up == 0 ? 1 : up);
  }
}

std::optional<std::string> RealPath(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) {
    return std::nullopt;
  }
  std::string text(real);
  std::free(real);
  return text;
}

// Whether the file at path lies in, or below, the folder with status folder on disk, whatever
// the path's text says: a path through a link into the folder, through a bind mount of it, or
// with "." and ".." steps names a file in it all the same, and a report made from several
// start folders names a file there by the first path that reached it. That path can also be a
// link to a file of the folder: the file it leads to counts as well as the folder that holds the
// name, so that neither a link from outside to a file in the folder nor a name in the folder
// (a link there to a file outside) is acted on.
bool HeldBelow(const std::string& path, const struct stat& folder) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) {
    return false;
  }
  const std::optional<std::string> holder = RealPath(slash == 0 ? "/" : path.substr(0, slash));
  if (holder && RealPathBelow(*holder, folder)) {
    return true;
  }
  const std::optional<std::string> file = RealPath(path);
  return file && RealPathBelow(*file, folder);
}

}  // namespace

ReportReading ReadGroupReport(std::FILE* stream) {
  ReportReading reading;
  ReportClass current;
  std::string line;
  long number = 0;
  const auto endClass = [&] {
    if (current.size() >= 2) {
      reading.classes.push_back(std::move(current));
    }
    current.clear();
  };
  for (;;) {
    line.clear();
    int c = 0;
    while ((c = std::fgetc(stream)) != EOF && c != '\n') {
      line += static_cast<char>(c);
    }
    if (c == EOF && std::ferror(stream)) {
      reading.fault = "der Bericht kann nicht gelesen werden";
      return reading;
    }
    if (c == EOF && line.empty()) {
      break;
    }
    ++number;
    if (line.empty()) {
      endClass();
      continue;
    }
    const std::string where = "Zeile " + std::to_string(number) + ": ";
    if (line.find('\t') != std::string::npos) {
      reading.fault = where + "ein Tabulatorzeichen, also keine Ausgabe von --format groups";
      return reading;
    }
    EscapeFault fault{};
    std::optional<std::string> path = Unescaped(line, &fault);
    if (!path) {
      reading.fault = where + EscapeFaultText(fault);
      return reading;
    }
    const std::optional<std::string> absolute = FromWorkingFolder(*path);
    if (!absolute) {
      reading.fault = where + "ein relativer Pfad, und der Arbeitsordner ist nicht bestimmbar";
      return reading;
    }
    current.push_back(*absolute);
  }
  endClass();
  return reading;
}

std::optional<KeepRule> ParseKeepRule(std::string_view text) {
  KeepRule rule;
  if (text == "first") {
    rule.kind = KeepRule::Kind::kFirst;
  } else if (text == "newest") {
    rule.kind = KeepRule::Kind::kNewest;
  } else if (text == "oldest") {
    rule.kind = KeepRule::Kind::kOldest;
  } else if (text == "shortest") {
    rule.kind = KeepRule::Kind::kShortest;
  } else if (text.substr(0, 3) == "in:" && text.size() > 3) {
    rule.kind = KeepRule::Kind::kIn;
    const std::optional<std::string> folder = FromWorkingFolder(text.substr(3));
    if (!folder) {
      return std::nullopt;
    }
    // "." and ".." steps are taken out, as the report's paths hold none.
    std::string normal = std::filesystem::path(*folder).lexically_normal().native();
    while (normal.size() > 1 && normal.back() == '/') {
      normal.pop_back();
    }
    rule.folder = std::move(normal);
  } else {
    return std::nullopt;
  }
  return rule;
}

bool Below(std::string_view path, std::string_view folder) {
  if (folder == "/") {
    return path.size() > 1 && path.front() == '/';
  }
  return path.size() > folder.size() + 1 && path.substr(0, folder.size()) == folder &&
         path[folder.size()] == '/';
}

KeepChoice ChooseKept(const KeepRule& rule, const ReportClass& files) {
  KeepChoice choice;
  choice.untouched.assign(files.size(), false);
  std::vector<std::optional<struct stat>> looks(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    struct stat status {};
    if (::stat(files[i].c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
      looks[i] = status;
    }
  }
  using Kind = KeepRule::Kind;
  int kept = -1;
  switch (rule.kind) {
    case Kind::kFirst:
      kept = 0;
      break;
    case Kind::kShortest:
      kept = 0;
      for (std::size_t i = 1; i < files.size(); ++i) {
        if (files[i].size() < files[static_cast<std::size_t>(kept)].size()) {
          kept = static_cast<int>(i);
        }
      }
      break;
    case Kind::kNewest:
    case Kind::kOldest:
      // Among the files there now: a file that is gone cannot be the one to keep.
      for (std::size_t i = 0; i < files.size(); ++i) {
        if (!looks[i]) {
          continue;
        }
        if (kept < 0) {
          kept = static_cast<int>(i);
          continue;
        }
        const struct timespec& best = looks[static_cast<std::size_t>(kept)]->st_mtim;
        const struct timespec& time = looks[i]->st_mtim;
        if (rule.kind == Kind::kNewest ? Earlier(best, time) : Earlier(time, best)) {
          kept = static_cast<int>(i);
        }
      }
      if (kept < 0) {
        choice.leftAlone = "keine Datei der Gruppe ist noch vorhanden";
        return choice;
      }
      break;
    case Kind::kIn: {
      struct stat folder {};
      const bool folderThere = ::stat(rule.folder.c_str(), &folder) == 0 && S_ISDIR(folder.st_mode);
      for (std::size_t i = 0; i < files.size(); ++i) {
        if (Below(files[i], rule.folder) || (folderThere && HeldBelow(files[i], folder))) {
          choice.untouched[i] = true;
          kept = kept < 0 ? static_cast<int>(i) : kept;
        }
      }
      if (kept < 0) {
        choice.leftAlone = "keine Datei der Gruppe liegt im Ordner von in:";
        return choice;
      }
      break;
    }
  }
  const auto k = static_cast<std::size_t>(kept);
  choice.kept = kept;
  choice.untouched[k] = true;
  if (!looks[k]) {
    choice.leftAlone =
        "die Datei, die bleiben soll, ist nicht mehr vorhanden oder keine "
        "gewöhnliche Datei";
    return choice;
  }
  bool sizeShared = false;
  bool othersThere = false;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i != k && looks[i]) {
      othersThere = true;
      sizeShared = sizeShared || looks[i]->st_size == looks[k]->st_size;
    }
  }
  if (othersThere && !sizeShared) {
    choice.leftAlone = "die Datei, die bleiben soll, hat sich seit dem Bericht geändert";
    return choice;
  }
  return choice;
}

}  // namespace quorvane
