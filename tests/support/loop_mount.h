// SPDX-License-Identifier: GPL-3.0-or-later
// LoopMount: a small file system of a given kind (btrfs, XFS with reflinks, ext4, FAT), made in
// an image file and mounted for one test, then unmounted and its loop device freed again. FAT
// is mounted by the kernel where it has vfat, else through fusefat. Needs root and the mkfs
// tools; where either is missing, or the kernel refuses, the mount is not made and reason()
// says why, for the test to skip with.
#pragma once

#include <string>

namespace quorvane::testing {

// kExt4SecondTimes: ext4 with 128-byte inodes, which keep file times in whole seconds.
enum class FileSystemKind { kBtrfs, kXfs, kExt4, kFat, kExt4SecondTimes };

const char* NameOf(FileSystemKind kind);

class LoopMount {
 public:
  // Makes the image and the mount point in a new folder below base ("/tmp" when empty).
  explicit LoopMount(FileSystemKind kind, const std::string& base = {});
  ~LoopMount();
  LoopMount(const LoopMount&) = delete;
  LoopMount& operator=(const LoopMount&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& reason() const { return reason_; }
  // The mount point, without a trailing "/".
  const std::string& path() const { return point_; }

 private:
  std::string folder_, point_, device_, reason_;
  bool mounted_ = false;
  bool fuse_ = false;
};

}  // namespace quorvane::testing
