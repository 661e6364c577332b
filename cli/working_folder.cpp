// Relative command-line paths, taken against the working folder.
#include "working_folder.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quorvane {

std::string FromWorkingFolder(std::string_view path) {
  if (path.empty() || path.front() == '/') {
    return std::string(path);
  }
  std::string cwd(4096, '\0');
  // ERANGE means only that the buffer is too small: 4096 bytes become 8192, and so on.
  while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
    if (errno != ERANGE) {
      return std::string(path);
    }
    cwd.resize(cwd.size() * 2);
  }
  // Cuts the unused NULs off, or the path would be appended after them.
  cwd.resize(std::strlen(cwd.c_str()));
  while (path.substr(0, 2) == "./") {
    path.remove_prefix(2);
  }
  if (path == "." || path.empty()) {
    return cwd;
  }
  // In the root folder cwd already ends with "/": "a" becomes "/a", not "//a".
  if (cwd.back() != '/') {
    cwd += '/';
  }
  cwd.append(path);
  return cwd;
}

}  // namespace quorvane
