// CompareFileContents on real files: exact answers at the block boundaries and at 10 MB, files
// that are not what the caller expects (other length, not regular, gone, unreadable), and the
// generator behind the probe offsets.
#include "content_compare.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "test_tree.h"

namespace quorvane {
namespace {

using testing::AsUnprivileged;
using testing::Flipped;
using testing::Pattern;
using testing::TempTree;

class CompareBySize : public ::testing::TestWithParam<std::size_t> {};

// One differing byte is found wherever it is: the first byte (which random probes never look
// at), the last, the middle, and next to the 4096-byte line.
TEST_P(CompareBySize, OneDifferentByteAnywhereMakesFilesDifferent) {
  const std::size_t size = GetParam();
  TempTree tree;
  const std::string base = Pattern(size);
  const std::string a = tree.File("a", base);
  const std::string copy = tree.File("copy", base);
  EXPECT_EQ(CompareFileContents(a, copy, static_cast<std::int64_t>(size)), 1);

  std::vector<std::size_t> places = {0, size / 2, size - 1};
  for (const std::size_t near : {std::size_t{4095}, std::size_t{4096}, std::size_t{4097}}) {
    if (near < size) {
      places.push_back(near);
    }
  }
  for (const std::size_t at : places) {
    const std::string other = tree.File("other", Flipped(base, at));
    for (int round = 0; round < 3; ++round) {  // an exact answer does not depend on the draw
      EXPECT_EQ(CompareFileContents(a, other, static_cast<std::int64_t>(size)), 0)
          << "size " << size << ", byte " << at;
      EXPECT_EQ(CompareFileContents(other, a, static_cast<std::int64_t>(size)), 0)
          << "size " << size << ", byte " << at;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, CompareBySize,
                         ::testing::Values(1, 2, 3, 4095, 4096, 4097, 10'000'000));

// Two paths, the size the caller expects, and the answer: the given size must be the length of
// both files now, and only regular files count. A FIFO must neither be waited on nor count as a
// file, whatever size it was listed with. A link is read through: the content is what counts
// here (the pairing pass is what refuses one file reached twice).
TEST(CompareFileContents, AnswersForWhatIsOnDisk) {
  TempTree tree;
  const std::string pattern = tree.File("pattern", Pattern(5000));
  const std::string emptyA = tree.File("emptyA", "");
  const std::string emptyB = tree.File("emptyB", "");
  const std::string small = tree.File("small", 100, 0);
  const std::string same = tree.File("same", 100, 0);
  // A sparse file of 4 GiB + 100 bytes begins with the same 100 bytes as small.
  const std::string huge = tree.Sparse("huge", (std::int64_t{1} << 32) + 100);
  const std::string a = tree.File("a", 100, 'x');
  const std::string fifo = tree.Fifo("fifo");
  const std::string folder = tree.Folder("folder");
  const std::string link = tree.Link("a", "link");
  const std::string missing = tree.Path("missing");
  const struct {
    const char* what;
    std::string first;
    std::string second;
    std::int64_t size;
    int expected;
  } cases[] = {
      {"same path twice", pattern, pattern, 5000, 1},
      {"empty files", emptyA, emptyB, 0, 1},
      {"negative size", emptyA, emptyB, -1, 0},
      {"copies of the given size", small, same, 100, 1},
      {"both longer than claimed", small, same, 99, 0},
      {"both shorter than claimed", small, same, 101, 0},
      {"huge file after the small one", small, huge, 100, 0},
      {"huge file before the small one", huge, small, 100, 0},
      {"FIFO second", a, fifo, 100, 0},
      {"FIFO first", fifo, a, 100, 0},
      {"FIFO twice", fifo, fifo, 0, 0},
      {"folder", a, folder, 100, 0},
      {"missing second", a, missing, 100, 0},
      {"missing first", missing, a, 100, 0},
      {"link to the file", a, link, 100, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareFileContents(c.first, c.second, c.size), c.expected) << c.what;
  }
}

TEST(CompareFileContents, UnreadableFileIsDifferent) {
  TempTree tree;
  ASSERT_EQ(::chmod(tree.path().c_str(), 0755), 0);
  const std::string a = tree.File("a", 100, 'x');
  const std::string b = tree.File("b", 100, 'x');
  const std::string c = tree.File("c", 100, 'x');
  tree.Chmod("b", 0);
  EXPECT_EQ(AsUnprivileged([&] {
              return CompareFileContents(a, c, 100) * 10 + CompareFileContents(a, b, 100) +
                     CompareFileContents(b, a, 100);
            }),
            10);
}

TEST(RandomInRange, StaysInRangeAndReachesEveryValue) {
  SeedRandom();
  SeedRandom();  // a second call changes nothing and does no harm
  EXPECT_EQ(RandomInRange(0), 0);
  std::vector<int> seen(7, 0);
  for (int i = 0; i < 7000; ++i) {
    const std::int64_t v = RandomInRange(6);
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 6);
    ++seen[static_cast<std::size_t>(v)];
  }
  for (const int count : seen) {
    EXPECT_GT(count, 700);  // 1000 expected; far below means a value is favoured or missed
    EXPECT_LT(count, 1300);
  }
  const std::int64_t wide = std::int64_t{1} << 40;
  for (int i = 0; i < 1000; ++i) {
    const std::int64_t v = RandomInRange(wide);
    ASSERT_GE(v, 0);
    ASSERT_LE(v, wide);
  }
}

TEST(RandomInRange, CanBeDrawnFromSeveralThreads) {
  std::vector<std::thread> threads;
  std::vector<int> outOfRange(8, 0);
  for (std::size_t t = 0; t < outOfRange.size(); ++t) {
    threads.emplace_back([&outOfRange, t] {
      for (int i = 0; i < 20000; ++i) {
        const std::int64_t v = RandomInRange(4092);
        outOfRange[t] += (v < 0 || v > 4092) ? 1 : 0;
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (const int count : outOfRange) {
    EXPECT_EQ(count, 0);
  }
}

}  // namespace
}  // namespace quorvane
