// SPDX-License-Identifier: GPL-3.0-or-later
// The temporary test tree, on plain POSIX calls.
#include "test_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace quorvane::testing {
namespace {

// Set before any tree is made (from static initialisers too), so held where first use makes it.
FailureReport& Report() {
  static FailureReport report;
  return report;
}

// Must be called straight after the failed call, because the reason is read from errno here. With
// a report set it returns, so callers need their own way on after a failure; without one it
// aborts.
void Fail(const char* what, const std::string& path) {
  const std::string message =
      std::string("TempTree: ") + what + " " + path + ": " + std::strerror(errno);
  if (const FailureReport& report = Report()) {
    report(message);
    return;
  }
  std::fprintf(stderr, "%s (no failure report set)\n", message.c_str());
  std::abort();
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    // write may take fewer bytes than asked: of 10 bytes, a return of 4 moves data on by 4 and
    // leaves size at 6 for the next round. A size of 0 returns true without a call.
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Removes path and everything below it without following links. Folders are opened to the owner
// before they are listed, because a test may have taken every permission away.
void RemoveAll(const std::string& path) {
  struct stat status {};
  // lstat looks at a link itself, so a link to a folder is unlinked below and its target is never
  // entered.
  if (::lstat(path.c_str(), &status) != 0) {
    return;
  }
  if (!S_ISDIR(status.st_mode)) {
    ::unlink(path.c_str());
    return;
  }
  ::chmod(path.c_str(), S_IRWXU);
  // The names are gathered and the folder closed before the descent, so a deep tree holds one
  // directory handle at a time and no folder changes while it is read.
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(path.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") {
        names.emplace_back(name);
      }
    }
    ::closedir(dir);
  }
  for (const auto& name : names) {
    RemoveAll(path + "/" + name);
  }
  ::rmdir(path.c_str());
}

}  // namespace

void SetFailureReport(FailureReport report) {
  // An empty function is accepted too; Fail then aborts again, as before the first call.
  Report() = std::move(report);
}

TempTree::TempTree(std::string_view base) {
  std::string pattern(base.empty() ? std::string_view("/tmp") : base);
  // Stops at one character, so that a base of "/" is kept.
  while (pattern.size() > 1 && pattern.back() == '/') {
    pattern.pop_back();
  }
  pattern += "/quorvane-test-XXXXXX";
  // mkdtemp writes the chosen name over the X's in pattern itself, which is why pattern can become
  // root_ below.
  if (::mkdtemp(pattern.data()) == nullptr) {
    Fail("mkdtemp", pattern);
    return;
  }
  root_ = pattern;
}

TempTree::~TempTree() {
  // root_ stays empty when mkdtemp failed; there is no tree to remove then.
  if (!root_.empty()) {
    RemoveAll(root_);
  }
}

// Joins text only and looks nothing up: "a/b" gives root_ + "/a/b", and an empty rel gives the
// root itself.
std::string TempTree::Path(std::string_view rel) const {
  std::string path = root_;
  if (!rel.empty()) {
    path += '/';
    path.append(rel);
  }
  return path;
}

void TempTree::MakeParents(std::string_view rel) {
  // Makes each prefix that ends before a slash, outermost first: "a/b/c.txt" makes "a", then
  // "a/b". The last part is left to the caller, and a rel without a slash makes nothing.
  for (std::size_t slash = rel.find('/'); slash != std::string_view::npos;
       slash = rel.find('/', slash + 1)) {
    const std::string folder = Path(rel.substr(0, slash));
    if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
      Fail("mkdir", folder);
    }
  }
}

// The caller owns the descriptor and must close it. An existing file is emptied, and the mode 0644
// is narrowed by the process's umask.
int TempTree::Create(std::string_view rel) {
  MakeParents(rel);
  const std::string path = Path(rel);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    Fail("create", path);
  }
  return fd;
}

std::string TempTree::File(std::string_view rel, std::string_view content) {
  const std::string path = Path(rel);
  const int fd = Create(rel);
  if (fd < 0) {
    return path;
  }
  if (!WriteAll(fd, content.data(), content.size())) {
    Fail("write", path);
  }
  ::close(fd);
  return path;
}

std::string TempTree::File(std::string_view rel, std::int64_t size, unsigned char byte) {
  const std::string path = Path(rel);
  const int fd = Create(rel);
  if (fd < 0) {
    return path;
  }
  // One block of at most 1 MiB is filled once and written repeatedly, so a large file needs little
  // memory.
  const std::string block(static_cast<std::size_t>(std::min<std::int64_t>(size, 1 << 20)),
                          static_cast<char>(byte));
  for (std::int64_t left = size; left > 0;) {
    // The last round writes the rest: 2.5 MiB goes out as 1 MiB, 1 MiB and 0.5 MiB. A size of 0
    // skips the loop and leaves an empty file.
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(left, 1 << 20));
    if (!WriteAll(fd, block.data(), n)) {
      Fail("write", path);
      break;
    }
    left -= static_cast<std::int64_t>(n);
  }
  ::close(fd);
  return path;
}

std::string TempTree::Sparse(std::string_view rel, std::int64_t size) {
  const std::string path = Path(rel);
  const int fd = Create(rel);
  if (fd < 0) {
    return path;
  }
  // Create left the file empty, so setting its length writes no data.
  if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
    Fail("ftruncate", path);
  }
  ::close(fd);
  return path;
}

std::string TempTree::Folder(std::string_view rel) {
  MakeParents(rel);
  const std::string path = Path(rel);
  if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
    Fail("mkdir", path);
  }
  return path;
}

std::string TempTree::Link(std::string_view target, std::string_view rel) {
  MakeParents(rel);
  const std::string path = Path(rel);
  // target does not go through Path, unlike existingRel in HardLink. The copy supplies the
  // terminating null that a string_view need not have.
  if (::symlink(std::string(target).c_str(), path.c_str()) != 0) {
    Fail("symlink", path);
  }
  return path;
}

std::string TempTree::HardLink(std::string_view existingRel, std::string_view rel) {
  MakeParents(rel);
  const std::string path = Path(rel);
  if (::link(Path(existingRel).c_str(), path.c_str()) != 0) {
    Fail("link", path);
  }
  return path;
}

std::string TempTree::Fifo(std::string_view rel) {
  MakeParents(rel);
  const std::string path = Path(rel);
  if (::mkfifo(path.c_str(), 0644) != 0) {
    Fail("mkfifo", path);
  }
  return path;
}

void TempTree::Chmod(std::string_view rel, mode_t mode) {
  const std::string path = Path(rel);
  // chmod sets mode exactly, whereas the modes given at creation pass through the umask.
  if (::chmod(path.c_str(), mode) != 0) {
    Fail("chmod", path);
  }
}

void TempTree::Remove(std::string_view rel) {
  const std::string path = Path(rel);
  if (::remove(path.c_str()) != 0) {
    Fail("remove", path);
  }
}

namespace {

constexpr uid_t kNobody = 65534;
// An exit status keeps only 8 bits, so this is the highest there is. A body returning 255 would be
// taken for this failure, and 256 would arrive as 0.
constexpr int kCouldNotDropRoot = 255;

// Waits for child; its exit status, or -1 when it died or could not give up root.
int ExitStatusOf(pid_t child) {
  int status = 0;
  // The test for a failed fork must come first, since waitpid(-1) would wait for any child of the
  // test process. WEXITSTATUS means something only after WIFEXITED.
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) == kCouldNotDropRoot) {
    return -1;
  }
  return WEXITSTATUS(status);
}

bool DropRoot() {
  // The group goes first: once the user is no longer root, the process may not change its group.
  return ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
}

}  // namespace

int AsUnprivileged(const std::function<int()>& body) {
  if (::geteuid() != 0) {
    // Here body runs in the test process, so its side effects stay; in the forked child below,
    // changes to memory are lost.
    return body();
  }
  const pid_t child = ::fork();
  // The child leaves by _exit, so it neither runs the test program's exit handlers nor flushes
  // stdio buffers copied from the parent.
  if (child == 0) {
    ::_exit(DropRoot() ? body() : kCouldNotDropRoot);
  }
  return ExitStatusOf(child);
}

std::optional<std::string> InChildText(const std::function<std::string()>& body,
                                       bool unprivileged) {
  int out[2];
  if (::pipe(out) != 0) {
    return std::nullopt;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    if (unprivileged && !DropRoot()) {
      ::_exit(kCouldNotDropRoot);
    }
    const std::string text = body();
    ::_exit(WriteAll(out[1], text.data(), text.size()) ? 0 : 1);
  }
  ::close(out[1]);
  std::string text;
  char buffer[4096];
  // Reads to the end before waiting: a child with more text than the pipe holds would block in
  // write and never exit. The end is seen only because the parent has closed its own write end.
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  // Text from a child that failed midway is dropped. After a failed fork the pipe has no writer,
  // the loop ends at once, and child is -1, which gives nullopt here.
  if (ExitStatusOf(child) != 0) {
    return std::nullopt;
  }
  return text;
}

std::optional<std::string> AsUnprivilegedText(const std::function<std::string()>& body) {
  if (::geteuid() != 0) {
    return body();
  }
  return InChildText(body, true);
}

std::size_t EntriesIn(std::string_view path) {
  const std::string text(path);
  DIR* folder = ::opendir(text.c_str());
  if (folder == nullptr) {
    return 0;
  }
  std::size_t entries = 0;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string_view name = entry->d_name;
    // The conditional takes the whole comparison as its test, so the two dot entries add 0 and
    // others add 1.
    entries += name == "." || name == ".." ? 0 : 1;
  }
  ::closedir(folder);
  return entries;
}

bool Exists(std::string_view path) {
  struct stat status {};
  return ::lstat(std::string(path).c_str(), &status) == 0;
}

std::string ContentOf(std::string_view path) {
  std::string content;
  const int fd = ::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return content;
  }
  char buffer[65536];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      // A read error discards the bytes so far, so that part of a file cannot pass for the whole.
      // The result then looks like that of an empty file.
      content.clear();
      break;
    }
    content.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return content;
}

std::string Pattern(std::size_t size, std::uint32_t seed) {
  std::string bytes(size, '\0');
  std::uint32_t x = seed * 2654435761U + 12345U;
  for (char& c : bytes) {
    // Unsigned arithmetic wraps at 32 bits by definition, so the same seed gives the same bytes on
    // each run.
    x = x * 1664525U + 1013904223U;
    // Takes the top byte of x, because the low bits of such a generator repeat quickly: the lowest
    // byte has a period of at most 256.
    c = static_cast<char>(x >> 24);
  }
  return bytes;
}

std::string Flipped(std::string bytes, std::size_t at) {
  // at must be below bytes.size(). XOR with a nonzero value is sure to change the byte (0x00
  // becomes 0x5A), and a second call with the same at restores it.
  bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
  return bytes;
}

}  // namespace quorvane::testing
