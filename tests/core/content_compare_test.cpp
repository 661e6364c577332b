// SPDX-License-Identifier: GPL-3.0-or-later
// CompareFileContents on real files: one differing byte is found wherever it is, at the chunk
// boundaries too; a file that ended early differs; a failed read gives its errno.
#include "content_compare.h"
#include "guard_answers.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "safe_delete.h"
#include "test_tree.h"

namespace quorvane {
namespace {

using testing::Flipped;
using testing::Pattern;
using testing::TempTree;

// Both files opened for reading, closed again at the end of the scope.
struct OpenPair {
  // A failed open leaves -1 in its member; nothing is checked here, so Compare tests both
  // descriptors before it uses them.
  OpenPair(const std::string& a, const std::string& b)
      : first(::open(a.c_str(), O_RDONLY | O_CLOEXEC)),
        second(::open(b.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~OpenPair() {
    ::close(first);
    ::close(second);
  }
  // A copy would close the same two descriptors a second time.
  OpenPair(const OpenPair&) = delete;
  OpenPair& operator=(const OpenPair&) = delete;
  int first;
  int second;
};

// Opens both files anew for each call, so every comparison starts at offset 0. The checks are
// EXPECT, since ASSERT cannot return from a function that gives an int; after a failed open the
// comparison still runs, with -1.
int Compare(const std::string& a, const std::string& b, std::int64_t size) {
  const OpenPair files(a, b);
  EXPECT_GE(files.first, 0) << a;
  EXPECT_GE(files.second, 0) << b;
  return CompareFileContents(files.first, files.second, size, nullptr);
}

class CompareBySize : public ::testing::TestWithParam<std::size_t> {};

TEST_P(CompareBySize, OneDifferentByteAnywhereMakesFilesDifferent) {
  const std::size_t size = GetParam();
  TempTree tree;
  const std::string base = Pattern(size);
  const std::string a = tree.File("a", base);
  const std::string copy = tree.File("copy", base);
  const auto length = static_cast<std::int64_t>(size);
  EXPECT_EQ(Compare(a, copy, length), 0);
  // Needs a size of at least 1, as size - 1 would wrap at 0. For size 1 all three places are byte
  // 0, which only repeats the check.
  std::vector<std::size_t> places = {0, size / 2, size - 1};
  // Only places inside the file are added: a size of kCompareChunk adds kCompareChunk - 1 alone,
  // kCompareChunk + 1 adds the first two, and 2 * kCompareChunk + 7 adds all three.
  for (const std::size_t near : {kCompareChunk - 1, kCompareChunk, kCompareChunk + 1}) {
    if (near < size) {
      places.push_back(near);
    }
  }
  for (const std::size_t at : places) {
    const std::string other = tree.File("other", Flipped(base, at));
    EXPECT_EQ(Compare(a, other, length), FilesDiffer) << "size " << size << ", byte " << at;
    EXPECT_EQ(Compare(other, a, length), FilesDiffer) << "size " << size << ", byte " << at;
  }
}

// The largest size is two full chunks and a remainder of 7 bytes.
INSTANTIATE_TEST_SUITE_P(Sizes, CompareBySize,
                         ::testing::Values(1, 4096, kCompareChunk - 1, kCompareChunk,
                                           kCompareChunk + 1, 2 * kCompareChunk + 7));

TEST(CompareFileContents, ShortFilesDifferAndReadErrorsAreNamed) {
  TempTree tree;
  const std::string bytes = Pattern(kCompareChunk + 10);
  const std::string whole = tree.File("whole", bytes);
  const std::string copy = tree.File("copy", bytes);
  // Lacks just the last byte, so the first chunk agrees and the shortage shows only in the
  // remainder, 9 bytes against 10.
  const std::string cut = tree.File("cut", bytes.substr(0, kCompareChunk + 9));
  const auto size = static_cast<std::int64_t>(bytes.size());
  EXPECT_EQ(Compare(whole, copy, 0), 0);
  EXPECT_EQ(Compare(whole, cut, size), FilesDiffer);
  EXPECT_EQ(Compare(cut, whole, size), FilesDiffer);
  // A folder opens for reading, but reading it fails.
  const std::string folder = tree.Folder("folder");
  // The errno must come back from either side, not as FilesDiffer.
  EXPECT_EQ(Compare(whole, folder, size), EISDIR);
  EXPECT_EQ(Compare(folder, whole, size), EISDIR);
}

}  // namespace
}  // namespace quorvane
