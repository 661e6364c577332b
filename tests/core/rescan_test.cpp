// SPDX-License-Identifier: GPL-3.0-or-later
// The rescan on real trees: between a first search and a rescan with its memory, the tree
// changes in one way (bytes rewritten under times set back, a file replaced, renamed, linked,
// added, removed, a folder moved in); the rescan's pairs must be those of a first search of the
// tree as it is then, and files left as they were must not be read again.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "loop_mount.h"
#include "search.h"
#include "test_tree.h"

namespace quorvane {
namespace {

using testing::FileSystemKind;
using testing::LoopMount;
using testing::Pattern;
using testing::TempTree;

using PairPaths = std::set<std::pair<std::string, std::string>>;

PairPaths PairsOf(const SearchResult& result) {
  PairPaths paths;
  result.pairs.ForEach([&](const Pair& pair) {
    paths.emplace(FullPath(result.catalogue[pair.firstPos]),
                  FullPath(result.catalogue[pair.secondPos]));
    return true;
  });
  return paths;
}

// Writes content into the existing file at path (same inode) and sets its access and
// modification times back to what they were, as `touch -d` would: only the change time moves.
void RewriteWithTimesSetBack(const std::string& path, const std::string& content) {
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  ::close(fd);
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  ASSERT_EQ(after.st_ino, before.st_ino);
}

// The contents: X in three files, Y and Z in two each, W and V alone, all five of one size, so
// that every file is a candidate of every other; and one of a size of its own.
constexpr std::size_t kSize = 6000;
const std::string X = Pattern(kSize, 1);
const std::string Y = Pattern(kSize, 2);
const std::string Z = Pattern(kSize, 3);
const std::string W = Pattern(kSize, 4);
const std::string V = Pattern(kSize, 5);

void MakeTree(TempTree& tree) {
  tree.File("a/x1", X);
  tree.File("a/x2", X);
  tree.File("b/x3", X);
  tree.File("a/y1", Y);
  tree.File("c/y2", Y);
  tree.File("b/z1", Z);
  tree.File("c/z2", Z);
  tree.File("c/w", W);
  tree.File("b/v", V);
  tree.File("d/other", Pattern(777, 6));
}

// Sets the modification time of the file at path to seconds since the epoch (years back or
// ahead), as a copy that kept its times has it; its bytes stay, its change time moves.
void SetModifiedTime(const std::string& path, std::int64_t seconds) {
  const struct timespec times[2] = {{seconds, 123456789}, {seconds, 987654321}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

struct Change {
  const char* what;
  std::function<void(TempTree& tree, TempTree& outside)> apply;
};

void PrintTo(const Change& change, std::ostream* out) {
  *out << change.what;
}

class RescanTest : public ::testing::TestWithParam<Change> {};

TEST_P(RescanTest, PairsAreThoseOfAFirstSearchOfTheChangedTree) {
  TempTree tree;
  TempTree outside;
  MakeTree(tree);
  // Past the file clock's tick, so that the files' change times lie before the search began
  // (a file changed in the tick the search began in is not remembered, and is read again).
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  SearchLimits limits;
  limits.remember = true;
  ScanProgress firstProgress;
  const SearchResult first = Search({tree.path()}, firstProgress, limits);
  ASSERT_EQ(first.pairingOutcome, 0);
  ASSERT_EQ(PairsOf(first).size(), 3U + 1U + 1U);
  ASSERT_EQ(first.memory.size(), 9U);  // every file of the shared size

  GetParam().apply(tree, outside);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  ScanProgress againProgress;
  const SearchResult again = Rescan({tree.path()}, first.memory, againProgress);
  ASSERT_EQ(again.pairingOutcome, 0);
  ScanProgress freshProgress;
  const SearchResult fresh = Search({tree.path()}, freshProgress);
  EXPECT_EQ(PairsOf(again), PairsOf(fresh));
  // Nothing read twice that stayed as it was: less than a first search reads.
  EXPECT_LT(againProgress.compareRead.load(), freshProgress.compareRead.load());

  // The pass alone, without the walk's times, each remembered file looked at by a stat() of its
  // own: the same pairs.
  PairList looked;
  PairingLimits pairing;
  pairing.known = &first.memory;
  ASSERT_EQ(FindDuplicatePairs(again.catalogue, looked, nullptr, pairing), 0);
  PairPaths lookedPaths;
  looked.ForEach([&](const Pair& pair) {
    lookedPaths.emplace(FullPath(again.catalogue[pair.firstPos]),
                        FullPath(again.catalogue[pair.secondPos]));
    return true;
  });
  EXPECT_EQ(lookedPaths, PairsOf(fresh));

  // And once more, with what the rescan learnt, unchanged since: nothing is read.
  ScanProgress thirdProgress;
  const SearchResult third = Rescan({tree.path()}, again.memory, thirdProgress);
  EXPECT_EQ(PairsOf(third), PairsOf(fresh));
  EXPECT_EQ(thirdProgress.compareRead.load(), 0);
}

const Change kChanges[] = {
    {"nothing", [](TempTree&, TempTree&) {}},
    {"a file alone rewritten with another's bytes, times set back",
     [](TempTree& tree, TempTree&) { RewriteWithTimesSetBack(tree.Path("c/w"), Y); }},
    {"the first file of a class rewritten, times set back",
     [](TempTree& tree, TempTree&) { RewriteWithTimesSetBack(tree.Path("a/x1"), Z); }},
    {"a file of a pair rewritten with bytes of its own, times set back",
     [](TempTree& tree, TempTree&) {
       RewriteWithTimesSetBack(tree.Path("b/z1"), Pattern(kSize, 9));
     }},
    {"modification times years before the change time and after it, bytes as they were",
     [](TempTree& tree, TempTree&) {
       SetModifiedTime(tree.Path("a/x1"), 978307200);   // 2001
       SetModifiedTime(tree.Path("c/w"), 0);            // 1970
       SetModifiedTime(tree.Path("c/y2"), 4102444800);  // 2100
     }},
    {"a file replaced by another of the same size",
     [](TempTree& tree, TempTree&) {
       const std::string path = tree.File("c/new", X);
       ASSERT_EQ(::rename(path.c_str(), tree.Path("b/v").c_str()), 0);
     }},
    {"a file renamed",
     [](TempTree& tree, TempTree&) {
       ASSERT_EQ(::rename(tree.Path("a/x2").c_str(), tree.Path("d/x2-renamed").c_str()), 0);
     }},
    {"a copy made a hard link of another",
     [](TempTree& tree, TempTree&) {
       tree.Remove("b/x3");
       tree.HardLink("a/x1", "b/x3");
     }},
    {"a second name for a file alone",
     [](TempTree& tree, TempTree&) { tree.HardLink("c/w", "d/w-again"); }},
    {"files added",
     [](TempTree& tree, TempTree&) {
       tree.File("d/x4", X);
       tree.File("d/w2", W);
       tree.File("d/u", Pattern(kSize, 7));
     }},
    {"files removed",
     [](TempTree& tree, TempTree&) {
       tree.Remove("a/x1");
       tree.Remove("c/y2");
     }},
    {"a folder moved in from outside",
     [](TempTree& tree, TempTree& outside) {
       outside.File("moved/v2", V);
       outside.File("moved/y3", Y);
       outside.File("moved/t", Pattern(kSize, 8));
       std::this_thread::sleep_for(std::chrono::milliseconds(30));
       ASSERT_EQ(::rename(outside.Path("moved").c_str(), tree.Path("moved").c_str()), 0);
     }},
};

INSTANTIATE_TEST_SUITE_P(Changes, RescanTest, ::testing::ValuesIn(kChanges));

// Some file systems keep file times in whole seconds (ext4 with small inodes; FAT in steps of two):
// a file rewritten within the second in which a search read it keeps its times, so it must not be
// taken as unchanged by the next rescan (a stale class would pair it with its old copy).
TEST(Rescan, TimesInStepsOfSecondsDoNotHideAChange) {
  LoopMount mount(FileSystemKind::kExt4SecondTimes);
  if (!mount.mounted()) {
    GTEST_SKIP() << mount.reason();
  }
  for (int attempt = 0; attempt < 5; ++attempt) {
    const std::string folder = mount.path() + "/t" + std::to_string(attempt);
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const auto write = [&](const std::string& name, const std::string& content) {
      const int fd = ::open((folder + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
      ::close(fd);
    };
    write("a", X);
    write("b", X);
    struct stat before {};
    ASSERT_EQ(::stat((folder + "/a").c_str(), &before), 0);
    SearchLimits limits;
    limits.remember = true;
    ScanProgress progress;
    const SearchResult first = Search({folder}, progress, limits);
    ASSERT_EQ(PairsOf(first).size(), 1U);
    write("a", Y);
    struct stat after {};
    ASSERT_EQ(::stat((folder + "/a").c_str(), &after), 0);
    if (after.st_mtim.tv_sec != before.st_mtim.tv_sec ||
        after.st_ctim.tv_sec != before.st_ctim.tv_sec) {
      continue;  // the step passed meanwhile: try again
    }
    ScanProgress againProgress;
    const SearchResult again = Rescan({folder}, first.memory, againProgress);
    EXPECT_TRUE(PairsOf(again).empty());
    return;
  }
  GTEST_SKIP() << "no rewrite within one step of the file times in five tries";
}

}  // namespace
}  // namespace quorvane
