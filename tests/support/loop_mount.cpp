// SPDX-License-Identifier: GPL-3.0-or-later
// Making and mounting the file systems of LoopMount with the system's own tools.
#include "loop_mount.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace quorvane::testing {
namespace {

// Runs a shell command; its standard output (first line) in out. Exit code, or -1.
int Shell(const std::string& command, std::string* out = nullptr) {
  FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) {
    return -1;
  }
  // At most 511 characters of the first line are kept; further output is not read.
  char line[512] = {};
  if (std::fgets(line, sizeof line, pipe) != nullptr && out != nullptr) {
    *out = line;
    while (!out->empty() && (out->back() == '\n' || out->back() == '\r')) {
      out->pop_back();
    }
  }
  const int status = ::pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Have(const char* tool) {
  return Shell(std::string("command -v ") + tool + " >/dev/null") == 0;
}

bool KernelHas(const char* type) {
  std::ifstream in("/proc/filesystems");
  std::string line;
  while (std::getline(in, line)) {
    // A line reads "nodev", a tab and the type, or just a tab and the type, so the type is what
    // follows the last tab. Only types registered at this moment are listed: a module not yet
    // loaded counts as absent.
    const auto tab = line.rfind('\t');
    if (line.substr(tab == std::string::npos ? 0 : tab + 1) == type) {
      return true;
    }
  }
  return false;
}

// For the shell commands below; text must not contain a single quote.
std::string Quoted(const std::string& text) {
  return "'" + text + "'";
}

}  // namespace

const char* NameOf(FileSystemKind kind) {
  switch (kind) {
    case FileSystemKind::kBtrfs:
      return "btrfs";
    case FileSystemKind::kXfs:
      return "xfs";
    case FileSystemKind::kExt4:
    case FileSystemKind::kExt4SecondTimes:
      return "ext4";
    case FileSystemKind::kFat:
      return "vfat";
  }
  return "";
}

// Each failure sets reason_ and returns normally instead of throwing, so the destructor still runs
// and clears away whatever was made up to that point.
LoopMount::LoopMount(FileSystemKind kind, const std::string& base) {
  if (::geteuid() != 0) {
    reason_ = "mounting a file system needs root";
    return;
  }
  std::string pattern = (base.empty() ? std::string("/tmp") : base) + "/quorvane-loop-XXXXXX";
  // mkdtemp writes the chosen name over the X's in place. folder_ is set only after it succeeds,
  // so that the destructor has nothing to remove otherwise.
  if (::mkdtemp(pattern.data()) == nullptr) {
    reason_ = std::string("no temporary folder: ") + std::strerror(errno);
    return;
  }
  folder_ = pattern;
  point_ = folder_ + "/mnt";
  const std::string image = folder_ + "/image";
  ::mkdir(point_.c_str(), 0755);
  const char* type = NameOf(kind);
  // Sizes near each tool's least; the images are sparse, so they cost little.
  std::string make;
  long long size = 0;
  switch (kind) {
    case FileSystemKind::kBtrfs:
      make = "mkfs.btrfs -q --mixed";
      size = 128LL << 20U;
      break;
    case FileSystemKind::kXfs:
      make = "mkfs.xfs -q -m reflink=1";
      size = 300LL << 20U;
      break;
    case FileSystemKind::kExt4:
      make = "mkfs.ext4 -q -F";
      size = 32LL << 20U;
      break;
    case FileSystemKind::kExt4SecondTimes:
      // Inodes of 128 bytes have no room for ext4's extra time fields, so the times are kept in
      // whole seconds.
      make = "mkfs.ext4 -q -F -I 128";
      size = 32LL << 20U;
      break;
    case FileSystemKind::kFat:
      make = "mkfs.vfat";
      size = 64LL << 20U;
      break;
  }
  // The first word of make: "mkfs.ext4 -q -F" gives "mkfs.ext4". "mkfs.vfat" has no space, so find
  // gives npos and substr takes it whole.
  const std::string tool = make.substr(0, make.find(' '));
  if (!Have(tool.c_str())) {
    reason_ = tool + " is not installed (scripts/install-deps.sh --test)";
    return;
  }
  // Creates the empty file first, because truncate only resizes a file that exists.
  std::ofstream(image).close();
  if (::truncate(image.c_str(), size) != 0) {
    reason_ = std::string("no image file: ") + std::strerror(errno);
    return;
  }
  if (Shell(make + " " + Quoted(image) + " >/dev/null 2>&1") != 0) {
    reason_ = tool + " failed";
    return;
  }
  if (kind == FileSystemKind::kFat && !KernelHas("vfat")) {
    // This way needs no loop device: device_ stays empty, and fuse_ tells the destructor to
    // unmount with the FUSE tools first.
    fuse_ = true;
    if (!Have("fusefat") || ::access("/dev/fuse", R_OK | W_OK) != 0) {
      reason_ = "the kernel has no vfat, and fusefat or /dev/fuse is missing";
      return;
    }
    if (Shell("fusefat -o rw+,hard_remove " + Quoted(image) + " " + Quoted(point_) +
              " >/dev/null") != 0) {
      reason_ = "fusefat could not mount the image";
      return;
    }
    mounted_ = true;
    return;
  }
  if (!KernelHas(type)) {
    reason_ = std::string("the kernel has no ") + type;
    return;
  }
  // losetup prints the device it chose, and Shell puts that line into device_. It is cleared on
  // failure so that the destructor does not try to detach it.
  if (Shell("losetup -f --show " + Quoted(image), &device_) != 0 || device_.empty()) {
    device_.clear();
    reason_ = "no free loop device";
    return;
  }
  // When the mount is refused, device_ stays set, and the destructor detaches the loop device.
  if (::mount(device_.c_str(), point_.c_str(), type, 0, nullptr) != 0) {
    reason_ = std::string("mount refused: ") + std::strerror(errno);
    return;
  }
  mounted_ = true;
}

LoopMount::~LoopMount() {
  if (mounted_) {
    if (fuse_) {
      // Each tool is tried only if the one before it failed.
      Shell("fusermount3 -u " + Quoted(point_) + " || fusermount -u " + Quoted(point_) +
            " || umount " + Quoted(point_));
    }
    // After a FUSE unmount that worked, the point is no longer a mount and this gives EINVAL,
    // which is fine. On another error, such as EBUSY while a file is still open, the mount is
    // detached lazily.
    if (::umount2(point_.c_str(), 0) != 0 && errno != EINVAL) {
      ::umount2(point_.c_str(), MNT_DETACH);
    }
  }
  // Comes after the unmount, since the mounted file system uses the device until then; the folders
  // below likewise can only be removed once nothing is mounted there.
  if (!device_.empty()) {
    Shell("losetup -d " + Quoted(device_));
  }
  if (!folder_.empty()) {
    ::unlink((folder_ + "/image").c_str());
    ::rmdir(point_.c_str());
    ::rmdir(folder_.c_str());
  }
}

}  // namespace quorvane::testing
