// SPDX-License-Identifier: GPL-3.0-or-later
// Where an open file's data lies on its device, for reading many files in the order they lie on
// disk. The POSIX layer's one Linux ioctl: FS_IOC_FIEMAP.
#pragma once

#include <cstdint>

namespace quorvane {

// The byte offset on the device of the first extent of the file open at fd, in physical. Returns
// 0, or the errno of the failure: ENOTTY, EOPNOTSUPP, ENOSYS or EINVAL where the file system
// cannot say (tmpfs, network and FUSE file systems, among others), ENODATA for a file that holds
// no data blocks (a sparse file of holes).
int FirstExtentOffset(int fd, std::uint64_t& physical);

// Whether an error of FirstExtentOffset means that no file of that file system can say, so that
// the question is not asked again there.
bool NoExtentsOnFileSystem(int error);

}  // namespace quorvane
