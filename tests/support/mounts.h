// SPDX-License-Identifier: GPL-3.0-or-later
// Mounts made for one test (bind mounts, overlays, FUSE mirrors, loop devices), taken down again,
// lazily and in reverse order, when the test ends, before its tree goes.
#pragma once

#include <sys/mount.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace quorvane::testing {

class Mounts {
 public:
  Mounts() = default;
  Mounts(const Mounts&) = delete;
  Mounts& operator=(const Mounts&) = delete;
  ~Mounts() {
    for (auto it = points_.rbegin(); it != points_.rend(); ++it) {
      ::umount2(it->c_str(), MNT_DETACH);
    }
  }
  // mount(2); 0 or its errno.
  int Mount(const std::string& source, const std::string& target, const char* type,
            unsigned long flags = 0, const std::string& options = {}) {
    if (::mount(source.c_str(), target.c_str(), type, flags,
                options.empty() ? nullptr : options.c_str()) != 0) {
      return errno;
    }
    points_.push_back(target);
    return 0;
  }
  // A mount made by a command (a FUSE program, mount -o loop); 0 when it ran.
  int Run(const std::string& command, const std::string& target) {
    if (std::system(command.c_str()) != 0) {
      return -1;
    }
    points_.push_back(target);
    return 0;
  }
  // A mount made otherwise, to be taken down with the others.
  void Adopt(const std::string& target) { points_.push_back(target); }

 private:
  std::vector<std::string> points_;
};

}  // namespace quorvane::testing
