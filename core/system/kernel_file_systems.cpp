// SPDX-License-Identifier: GPL-3.0-or-later
// Kernel file systems by statfs() type.
#include "kernel_file_systems.h"

#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace quorvane {
namespace {

// The f_type values of linux/magic.h, named here so that the list reads as what it is.
constexpr long kProc = 0x9fa0;
constexpr long kSysfs = 0x62656572;
constexpr long kDevpts = 0x1cd1;
constexpr long kCgroup = 0x27e0eb;
constexpr long kCgroup2 = 0x63677270;
constexpr long kDebugfs = 0x64626720;
constexpr long kTracefs = 0x74726163;
constexpr long kSecurityfs = 0x73636673;
constexpr long kPstore = 0x6165676c;
constexpr long kBpf = 0xcafe4a11;
constexpr long kConfigfs = 0x62656570;
constexpr long kFusectl = 0x65735543;
constexpr long kMqueue = 0x19800202;
constexpr long kBinfmtMisc = 0x42494e4d;
constexpr long kTmpfs = 0x01021994;  // devtmpfs too
constexpr long kRamfs = 0x858458f6;  // devtmpfs on a kernel without tmpfs

// The devices mounted as devtmpfs. A mount line reads "id parent major:minor root point
// options [tags] - type source super-options".
std::vector<dev_t> DevtmpfsDevices() {
  std::vector<dev_t> devices;
  std::FILE* mounts = std::fopen("/proc/self/mountinfo", "re");
  if (mounts == nullptr) {
    return devices;
  }
  char line[4096];
  while (std::fgets(line, sizeof line, mounts) != nullptr) {
    unsigned major = 0;
    unsigned minor = 0;
    const char* separator = std::strstr(line, " - ");
    if (separator == nullptr || std::sscanf(line, "%*u %*u %u:%u", &major, &minor) != 2) {
      continue;
    }
    if (std::strncmp(separator + 3, "devtmpfs ", 9) == 0) {
      devices.push_back(makedev(major, minor));
    }
  }
  std::fclose(mounts);
  return devices;
}

}  // namespace

bool IsKernelFileSystemType(long type) {
  switch (type) {
    case kProc:
    case kSysfs:
    case kDevpts:
    case kCgroup:
    case kCgroup2:
    case kDebugfs:
    case kTracefs:
    case kSecurityfs:
    case kPstore:
    case kBpf:
    case kConfigfs:
    case kFusectl:
    case kMqueue:
    case kBinfmtMisc:
      return true;
    default:
      return false;
  }
}

KernelFileSystems::KernelFileSystems() : devtmpfs_(DevtmpfsDevices()) {}

template <typename StatFs>
bool KernelFileSystems::Decide(dev_t device, StatFs statFs) {
  {
    std::lock_guard lock(mutex_);
    if (const auto it = known_.find(device); it != known_.end()) {
      return it->second;
    }
  }
  struct statfs status {};
  if (!statFs(status)) {
    return false;  // cannot tell: the listing or the read that follows will name the failure
  }
  const long type = static_cast<long>(status.f_type);
  const bool kernel = IsKernelFileSystemType(type) ||
                      ((type == kTmpfs || type == kRamfs) &&
                       std::find(devtmpfs_.begin(), devtmpfs_.end(), device) != devtmpfs_.end());
  std::lock_guard lock(mutex_);
  known_.emplace(device, kernel);
  return kernel;
}

bool KernelFileSystems::Holds(dev_t device, int fd) {
  return Decide(device, [fd](struct statfs& status) { return ::fstatfs(fd, &status) == 0; });
}

bool KernelFileSystems::Holds(dev_t device, const std::string& path) {
  return Decide(device,
                [&path](struct statfs& status) { return ::statfs(path.c_str(), &status) == 0; });
}

}  // namespace quorvane
