// SPDX-License-Identifier: GPL-3.0-or-later
// A home trash per test, and gio's view of the trash.
#include "desktop_trash.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

namespace quorvane::testing {

HomeTrash::HomeTrash() {
  if (const char* old = std::getenv("XDG_DATA_HOME")) {
    // Copied into a string because the setenv below may invalidate the pointer getenv gave. When
    // the variable was unset, old_ stays empty, and the destructor then unsets it rather than
    // leaving an empty value.
    old_ = old;
  }
  ::setenv("XDG_DATA_HOME", data_.path().c_str(), 1);
}

HomeTrash::~HomeTrash() {
  if (old_) {
    ::setenv("XDG_DATA_HOME", old_->c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_HOME");
  }
}

int InSession(const std::string& command, std::string& out) {
  // The command goes between single quotes, so it must not contain one itself. A session that
  // hangs is ended after 60 seconds, and timeout's exit code 124 then reads as a failure.
  const std::string line = "timeout 60 dbus-run-session -- sh -c '" + command + "' 2>/dev/null";
  FILE* pipe = ::popen(line.c_str(), "r");
  if (pipe == nullptr) {
    return -1;
  }
  char buffer[4096];
  out.clear();
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    out.append(buffer, n);
  }
  const int status = ::pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool DesktopTrashRuns() {
  std::string out;
  return std::system(
             "command -v gio >/dev/null 2>&1 && command -v dbus-run-session >/dev/null 2>&1") ==
             0 &&
         InSession("gio trash --list", out) == 0;
}

std::string DesktopTrashUri(const std::string& home, const std::string& path) {
  std::string out;
  if (InSession("HOME=" + home + " gio trash --list", out) != 0) {
    return {};
  }
  std::string uri;
  for (std::size_t start = 0; start < out.size();) {
    std::size_t end = out.find('\n', start);
    // A last row without a newline runs to the end of the text; start then becomes size + 1, which
    // ends the loop.
    end = end == std::string::npos ? out.size() : end;
    const std::string row = out.substr(start, end - start);
    const auto tab = row.find('\t');
    // A row is the URI, a tab and the original path. If several rows name the same path, the last
    // one wins.
    if (tab != std::string::npos && row.substr(tab + 1) == path) {
      uri = row.substr(0, tab);
    }
    start = end + 1;
  }
  return uri;
}

}  // namespace quorvane::testing
