// SPDX-License-Identifier: GPL-3.0-or-later
// slow_fs SOURCE MOUNTPOINT DELAY_US: a read-only FUSE mirror of SOURCE that waits DELAY_US
// microseconds in every lookup, listing, open and read, one request at a time, and caches
// nothing in the kernel. A tree of a few thousand files then takes seconds to walk and
// compare, whatever the machine: the tests watch long work with it. Runs in the foreground
// until unmounted (fusermount3 -u MOUNTPOINT).
#define FUSE_USE_VERSION 31
#include <dirent.h>
#include <fcntl.h>
#include <fuse3/fuse.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

std::string source;
std::chrono::microseconds delay{0};

std::string Real(const char* path) {
  return source + path;
}

void Wait() {
  std::this_thread::sleep_for(delay);
}

int GetAttr(const char* path, struct stat* status, fuse_file_info*) {
  Wait();
  return ::lstat(Real(path).c_str(), status) == 0 ? 0 : -errno;
}

int ReadLink(const char* path, char* buffer, std::size_t size) {
  Wait();
  const ssize_t n = ::readlink(Real(path).c_str(), buffer, size - 1);
  if (n < 0) {
    return -errno;
  }
  buffer[n] = '\0';
  return 0;
}

int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
            fuse_readdir_flags) {
  Wait();
  DIR* folder = ::opendir(Real(path).c_str());
  if (folder == nullptr) {
    return -errno;
  }
  while (const dirent* entry = ::readdir(folder)) {
    fill(buffer, entry->d_name, nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  }
  ::closedir(folder);
  return 0;
}

int Open(const char* path, fuse_file_info* file) {
  Wait();
  const int fd = ::open(Real(path).c_str(), O_RDONLY);
  if (fd < 0) {
    return -errno;
  }
  file->fh = static_cast<std::uint64_t>(fd);
  return 0;
}

int Read(const char*, char* buffer, std::size_t size, off_t offset, fuse_file_info* file) {
  Wait();
  const ssize_t n = ::pread(static_cast<int>(file->fh), buffer, size, offset);
  return n < 0 ? -errno : static_cast<int>(n);
}

int Release(const char*, fuse_file_info* file) {
  ::close(static_cast<int>(file->fh));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    return 2;
  }
  char* resolved = ::realpath(argv[1], nullptr);
  if (resolved == nullptr) {
    return 2;
  }
  source = resolved;
  std::free(resolved);
  delay = std::chrono::microseconds(std::atoll(argv[3]));

  fuse_operations operations{};
  operations.getattr = GetAttr;
  operations.readlink = ReadLink;
  operations.readdir = ReadDir;
  operations.open = Open;
  operations.read = Read;
  operations.release = Release;
  char options[] = "ro,attr_timeout=0,entry_timeout=0,negative_timeout=0";
  char foreground[] = "-f";
  char oneThread[] = "-s";
  char dashO[] = "-o";
  char* fuseArgs[] = {argv[0], foreground, oneThread, dashO, options, argv[2]};
  return fuse_main(6, fuseArgs, &operations, nullptr);
}
