// SPDX-License-Identifier: GPL-3.0-or-later
// FS_IOC_FIEMAP for one extent: the kernel fills in the first extent at or after offset 0.
#include "physical_offset.h"

#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>

namespace quorvane {

int FirstExtentOffset(int fd, std::uint64_t& physical) {
  // The head and room for one extent behind it, where the kernel writes fm_extents[0].
  alignas(struct fiemap) unsigned char
      request[sizeof(struct fiemap) + sizeof(struct fiemap_extent)] = {};
  auto* head = reinterpret_cast<struct fiemap*>(request);
  head->fm_start = 0;
  head->fm_length = FIEMAP_MAX_OFFSET;
  head->fm_extent_count = 1;  // no FIEMAP_FLAG_SYNC: dirty data need not be written first
  int result = 0;
  do {
    result = ::ioctl(fd, FS_IOC_FIEMAP, head);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    return errno;
  }
  if (head->fm_mapped_extents == 0) {
    return ENODATA;
  }
  struct fiemap_extent extent;
  std::memcpy(&extent, request + sizeof(struct fiemap), sizeof extent);
  physical = extent.fe_physical;
  return 0;
}

bool NoExtentsOnFileSystem(int error) {
  return error == ENOTTY || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL;
}

}  // namespace quorvane
