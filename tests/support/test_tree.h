// SPDX-License-Identifier: GPL-3.0-or-later
// TempTree: a real, temporary folder tree for tests, built entry by entry (files, folders,
// symbolic and hard links, FIFOs, permissions) and removed again when the tree goes out of scope.
// Every relative path is taken below the tree's root; missing parent folders are created.
// A step that fails is reported, with the errno text, through the suite's FailureReport.
// Shared by the GoogleTest and the Qt Test suites, so it depends on neither framework.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane::testing {

// Records a failure of the running test without ending it (as ADD_FAILURE or QTest::qFail
// do). Each suite sets one before its first tree: a GoogleTest suite links test_support_gtest,
// a Qt Test suite test_support_qt, and each of them sets its framework's. Without one, a
// failed step ends the test program, so that it cannot pass unnoticed.
using FailureReport = std::function<void(const std::string& message)>;
void SetFailureReport(FailureReport report);

class TempTree {
 public:
  // Makes a new, empty folder below base ("/tmp" when empty); base must exist.
  explicit TempTree(std::string_view base = {});
  // Gives every folder of the tree back its owner's permissions first, so that a test that
  // locked a folder cannot leave it behind, then removes the tree without following links.
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  // The tree's root folder, absolute, without a trailing "/".
  const std::string& path() const { return root_; }
  // The absolute path of rel below the root.
  std::string Path(std::string_view rel) const;

  // Each returns the absolute path of what it made.
  std::string File(std::string_view rel, std::string_view content);
  // size bytes, every one of them byte.
  std::string File(std::string_view rel, std::int64_t size, unsigned char byte);
  // A file of size bytes that holds no data blocks (reads as zeros): cheap even at 4 GiB.
  std::string Sparse(std::string_view rel, std::int64_t size);
  std::string Folder(std::string_view rel);
  // A symbolic link at rel whose target text is target, exactly as given (relative targets are
  // taken from the link's own folder, as always).
  std::string Link(std::string_view target, std::string_view rel);
  // A second name rel for the existing file existingRel of this tree.
  std::string HardLink(std::string_view existingRel, std::string_view rel);
  std::string Fifo(std::string_view rel);
  void Chmod(std::string_view rel, mode_t mode);
  void Remove(std::string_view rel);  // a file, link or empty folder

 private:
  void MakeParents(std::string_view rel);
  // Creates (or empties) the file rel for writing; -1, reported as a failure, when it cannot.
  int Create(std::string_view rel);

  std::string root_;
};

// Whether anything (a file, a folder, a link, even a dangling one) is at path.
bool Exists(std::string_view path);
// The bytes of the file at path, links followed; "" when it cannot be read.
std::string ContentOf(std::string_view path);
// How many entries the folder at path holds ("." and ".." not counted); 0 when it cannot be
// listed.
std::size_t EntriesIn(std::string_view path);

// Deterministic bytes that do not repeat with a short period, so that no block of a
// comparison sees the same bytes in a shifted place by chance.
std::string Pattern(std::size_t size, std::uint32_t seed = 1);
// bytes with the byte at position at changed.
std::string Flipped(std::string bytes, std::size_t at);

// Runs body in a child process as the unprivileged user "nobody" when the tests run as root, so
// that the kernel enforces permissions; directly otherwise. Gives what body returned (0 to 254),
// or -1 when the child could not give up root or died.
int AsUnprivileged(const std::function<int()>& body);
// The same for a body that reports text; nullopt when the child could not give up root or died.
std::optional<std::string> AsUnprivilegedText(const std::function<std::string()>& body);
// Runs body in a child process (as "nobody" where unprivileged), for limits and changes that
// must not touch the test process; what it returned, or nullopt when the child died or failed.
std::optional<std::string> InChildText(const std::function<std::string()>& body,
                                       bool unprivileged = false);

}  // namespace quorvane::testing
