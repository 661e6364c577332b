// SPDX-License-Identifier: GPL-3.0-or-later
// The folders of the program and of the user, and the two rules for relative paths.
#include "program_paths.h"

#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

namespace quorvane {

// Finds the program's and the user's folders, both ending in a slash so that names can be appended
// directly, and makes relative paths absolute. ResolvePath starts from the program's folder,
// FromWorkingFolder from the working folder; neither resolves "..".
const std::string& ProgramFolder() {
  static const std::string folder = [] {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink() cuts a long target short without an error, so a full buffer counts as failure.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) {
      return std::string();
    }
    std::string path(buffer, static_cast<std::size_t>(n));
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  }();
  return folder;
}

std::string HomeFolder() {
  std::string home;
  // An empty HOME counts as unset; with no password entry either, the result is "/".
  if (const char* env = std::getenv("HOME"); env != nullptr && env[0] != '\0') {
    home = env;
  } else if (const passwd* entry = ::getpwuid(::getuid());
             entry != nullptr && entry->pw_dir != nullptr) {
    home = entry->pw_dir;
  }
  if (home.empty() || home.back() != '/') {
    home.push_back('/');
  }
  return home;
}

std::string ResolvePath(std::string_view path) {
  if (!path.empty() && path.front() == '/') {
    return std::string(path);
  }
  if (ProgramFolder().empty()) {
    return std::string();
  }
  std::string resolved = ProgramFolder();
  resolved.append(path);
  return resolved;
}

std::optional<std::string> FromWorkingFolder(std::string_view path) {
  // An empty path stays empty instead of becoming the working folder.
  if (path.empty() || path.front() == '/') {
    return std::string(path);
  }
  std::error_code error;
  std::string folder = std::filesystem::current_path(error).native();
  if (error || folder.empty() || folder.front() != '/') {
    return std::nullopt;  // getcwd() also fails, or says "(unreachable)", for a deleted folder
  }
  // "././a" becomes "a", while "./" becomes empty and yields the folder itself.
  while (path.substr(0, 2) == "./") {
    path.remove_prefix(2);
  }
  if (path == "." || path.empty()) {
    return folder;
  }
  // Only the root folder already ends in a slash.
  if (folder.back() != '/') {
    folder += '/';
  }
  folder.append(path);
  return folder;
}

}  // namespace quorvane
