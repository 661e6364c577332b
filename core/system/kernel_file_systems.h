// SPDX-License-Identifier: GPL-3.0-or-later
// Which devices hold the kernel's own file systems (proc, sysfs, devtmpfs and the like). They
// hold no user files, their link webs lead into whole trees again and again, and reading their
// files can block or reach device memory: the walk does not enter their folders and marks their
// files so that nothing ever reads them.
#pragma once

#include <sys/types.h>

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace quorvane {

// Whether a statfs() type is one of the kernel's file systems. devtmpfs reports the type of
// tmpfs and is told apart by its mount entry (KernelFileSystems).
bool IsKernelFileSystemType(long type);

// The answer per device, decided once per device for the life of the object by its statfs()
// type. Safe to use from several threads.
class KernelFileSystems {
 public:
  // Reads which devices are mounted as devtmpfs from /proc/self/mountinfo.
  KernelFileSystems();

  // Whether device, the st_dev of the folder open at fd, is a kernel file system.
  bool Holds(dev_t device, int fd);
  // The same for what path leads to (links followed).
  bool Holds(dev_t device, const std::string& path);

 private:
  template <typename StatFs>
  bool Decide(dev_t device, StatFs statFs);

  std::vector<dev_t> devtmpfs_;
  std::mutex mutex_;
  std::unordered_map<dev_t, bool> known_;
};

}  // namespace quorvane
