// SPDX-License-Identifier: GPL-3.0-or-later
// POSIX implementations of the file layer.
#include "posix_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

namespace quorvane {

// Files are opened read-only and handed back with the fstat() result of the open descriptor, so
// that checks apply to the very file that will be read, whatever happens to its path. OpenExpected
// joins OpenForReading and MatchExpected; a failure travels in OpenedFile::error beside an invalid
// handle. The remaining functions read at an offset and measure, raise or use up front the
// process's room for descriptors.
FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  // Without this test a move onto itself would close the descriptor and keep its number.
  if (this != &other) {
    if (fd_ >= 0) {
      ::close(fd_);
    }
    fd_ = other.release();
  }
  return *this;
}

FileHandle::~FileHandle() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

// When the program's folder is unknown, a relative path resolves to an empty string and openat()
// fails with ENOENT.
OpenedFile OpenForReading(std::string_view path) {
  return OpenForReadingAt(AT_FDCWD, ResolvePath(path).c_str());
}

OpenedFile OpenForReadingAt(int folder, const char* name) {
  OpenedFile opened;
  constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = ::openat(folder, name, kFlags | O_NOATIME);
  if (fd < 0 && errno == EPERM) {
    // O_NOATIME is refused on files the caller does not own; the plain open may still succeed.
    fd = ::openat(folder, name, kFlags);
  }
  if (fd < 0) {
    opened.error = errno;
    return opened;
  }
  opened.handle = FileHandle(fd);
  if (::fstat(fd, &opened.status) != 0) {
    // errno is saved first, since closing the handle may overwrite it.
    opened.error = errno;
    opened.handle = FileHandle();
  }
  return opened;
}

// The tests run in order, so a replacement of another length is kOtherSize, not kOtherFile.
FileMatch MatchExpected(const struct stat& status, std::int64_t size, const FileId* id) {
  if (!S_ISREG(status.st_mode)) {
    return FileMatch::kNotRegular;
  }
  if (status.st_size != static_cast<off_t>(size)) {
    return FileMatch::kOtherSize;
  }
  if (id != nullptr && IdOf(status) != *id) {
    return FileMatch::kOtherFile;
  }
  return FileMatch::kExpected;
}

OpenedFile OpenExpected(std::string_view path, std::int64_t size, const FileId* id) {
  OpenedFile opened = OpenForReading(path);
  if (opened.error == 0 && MatchExpected(opened.status, size, id) != FileMatch::kExpected) {
    opened.handle = FileHandle();
    opened.error = NotTheExpectedFile;
  }
  return opened;
}

std::int64_t ReadAt(int fd, void* buffer, std::size_t size, std::int64_t offset) {
  auto* out = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    // If 60 of 100 bytes arrive, the next call asks for 40 at offset + 60.
    const ssize_t n =
        ::pread(fd, out + done, size - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      // Bytes already read are not reported.
      return -1;
    }
    if (n == 0) {
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(done);
}

// --- Open-file limits.

void RaiseSoftOpenFileLimit() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
      limit.rlim_cur = limit.rlim_max;
      ::setrlimit(RLIMIT_NOFILE, &limit);
    }
  });
}

std::size_t SpareFileDescriptors() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
    return 0;
  }
  const std::size_t allowed = limit.rlim_cur == RLIM_INFINITY
                                  ? std::size_t{1} << 20
                                  : static_cast<std::size_t>(limit.rlim_cur);
  const std::size_t used = OpenFileDescriptors();
  // The comparison keeps the unsigned difference from wrapping when the limit was lowered below
  // the number in use.
  return allowed > used ? allowed - used : 0;
}

std::size_t OpenFileDescriptors() {
  DIR* open = ::opendir("/proc/self/fd");
  if (open == nullptr) {
    return 64;  // cannot tell: assume a generous number in use
  }
  std::size_t used = 0;
  while (const dirent* entry = ::readdir(open)) {
    used += entry->d_name[0] != '.' ? 1 : 0;  // not "." and ".."
  }
  ::closedir(open);
  // With 0, 1 and 2 open, the listing shows four entries and the result is 3.
  return used > 0 ? used - 1 : 0;  // not the listing's own descriptor
}

// Both descriptors close on return, but the kernel keeps the grown table. If the number wanted
// exceeds the limit, the duplication fails and nothing changes.
void ReserveFileDescriptors(std::size_t count) {
  const FileHandle probe(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!probe.valid()) {
    return;
  }
  // A descriptor at the highest number wanted grows the table to it at once.
  const FileHandle high(
      ::fcntl(probe.get(), F_DUPFD_CLOEXEC,
              static_cast<int>(std::min<std::size_t>(OpenFileDescriptors() + count, 1 << 20))));
}

}  // namespace quorvane
