// SPDX-License-Identifier: GPL-3.0-or-later
// The small POSIX layer under the search, inside the core: an owned file descriptor, opening a
// file for reading without side effects and checking it is still the file the walk saw,
// positioned reads and open-file limits. The folders the programs need as well
// (the program's own, the home folder, relative paths) are in program_paths.h.
// Errors are returned as values (errno codes); nothing here throws.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "file_catalogue.h"
#include "program_paths.h"

namespace quorvane {

// Owns one file descriptor and closes it when destroyed. Move-only.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd) : fd_(fd) {}
  FileHandle(FileHandle&& other) noexcept : fd_(other.release()) {}
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle();

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

// An opened file with what fstat said of it, or the errno of the failure.
struct OpenedFile {
  FileHandle handle;
  struct stat status {};
  int error = 0;  // 0 on success
};

// Opens path read-only in a way that never blocks (FIFOs, devices), never becomes a
// controlling terminal, is not inherited by children and, where the kernel allows, leaves the
// access time alone; then fstat()s it.
OpenedFile OpenForReading(std::string_view path);
// The same for name in the open folder folder (AT_FDCWD: the working folder).
OpenedFile OpenForReadingAt(int folder, const char* name);

// How a file looked at now compares with the one the walk saw.
enum class FileMatch {
  kExpected,    // a regular file of exactly the expected size (and, where asked, that file)
  kNotRegular,  // a folder, pipe, device, ... in its place
  kOtherSize,   // a regular file of another length: changed since the walk
  kOtherFile,   // another file (device and inode) put in its place
};

// How status compares with a regular file of exactly size bytes and, when id is given, with
// that very file.
FileMatch MatchExpected(const struct stat& status, std::int64_t size, const FileId* id = nullptr);

// OpenedFile::error of OpenExpected when the file opened but is not the expected one: negative,
// so that it never equals an errno.
inline constexpr int NotTheExpectedFile = -1;

// Opens path as OpenForReading does and keeps it only when MatchExpected(status, size, id) says
// kExpected; otherwise the handle is closed and error is NotTheExpectedFile.
OpenedFile OpenExpected(std::string_view path, std::int64_t size, const FileId* id = nullptr);

// Reads up to size bytes at offset, retrying short reads and EINTR. Returns the number of bytes
// read (less than size only at the end of the file) or -1 on an error.
std::int64_t ReadAt(int fd, void* buffer, std::size_t size, std::int64_t offset);

// The device and inode of a stat result.
inline FileId IdOf(const struct stat& status) {
  return FileId{static_cast<std::uint64_t>(status.st_dev),
                static_cast<std::uint64_t>(status.st_ino)};
}

// --- Open-file limits, for the passes that keep many files or folders open at once.

// Raises the soft limit on open files to the hard limit (once per process; later calls do
// nothing).
void RaiseSoftOpenFileLimit();
// How many descriptors the process has open now (a generous guess when it cannot tell).
std::size_t OpenFileDescriptors();
// How many more descriptors the process may open now under its soft limit.
std::size_t SpareFileDescriptors();
// Makes the process's table of descriptors hold count more than are open now, in one step.
void ReserveFileDescriptors(std::size_t count);

}  // namespace quorvane
