// SPDX-License-Identifier: GPL-3.0-or-later
// Views of one file under another device: an overlay's merged folder and a FUSE mirror (bindfs)
// show their files with the same inode number, size and times as the originals. The pairing
// pass takes them for one file (no pair between a file and its view; pairs with other files
// stay), while two real copies with equal inode numbers and times on two file systems that are
// neither stay a pair. Needs root for the mounts; skipped otherwise.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "duplicate_pairing.h"
#include "folder_walk.h"
#include "mounts.h"
#include "search.h"
#include "test_tree.h"

namespace quorvane {
namespace {

using testing::Mounts;
using testing::TempTree;

// The pairs of a walk of the whole tree, as paths below it.
std::set<std::pair<std::string, std::string>> PairsBelow(const TempTree& tree) {
  ScanProgress progress;
  const SearchResult search = Search({tree.path()}, progress);
  EXPECT_EQ(search.walkOutcome, 0);
  EXPECT_EQ(search.pairingOutcome, 0);
  const FileCatalogue& catalogue = search.catalogue;
  const PairList& pairs = search.pairs;
  std::set<std::pair<std::string, std::string>> out;
  const std::size_t cut = tree.path().size() + 1;
  pairs.ForEach([&](Pair pair) {
    std::string a = FullPath(catalogue[pair.firstPos]).substr(cut);
    std::string b = FullPath(catalogue[pair.secondPos]).substr(cut);
    out.emplace(std::min(a, b), std::max(a, b));
    return true;
  });
  return out;
}

std::set<std::pair<std::string, std::string>> Expected(
    std::vector<std::pair<std::string, std::string>> pairs) {
  std::set<std::pair<std::string, std::string>> out;
  for (auto& [a, b] : pairs) {
    out.emplace(std::min(a, b), std::max(a, b));
  }
  return out;
}

struct stat StatOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status;
}

constexpr char kX[] = "the bytes of x and of its copy y\n";

TEST(ViewsOfOneFile, OverlayViewIsNoCopyOfItsLowerFile) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "an overlay mount needs root";
  }
  TempTree tree;
  tree.File("lower/x", kX);
  tree.File("lower/y", kX);
  tree.File("lower/other", "other");
  for (const char* folder : {"upper", "work", "merged"}) {
    tree.Folder(folder);
  }
  Mounts mounts;
  if (const int error = mounts.Mount("overlay", tree.Path("merged"), "overlay", 0,
                                     "lowerdir=" + tree.Path("lower") + ",upperdir=" +
                                         tree.Path("upper") + ",workdir=" + tree.Path("work"));
      error != 0) {
    GTEST_SKIP() << "cannot mount an overlay here: " << std::strerror(error);
  }
  const struct stat lower = StatOf(tree.Path("lower/x"));
  const struct stat merged = StatOf(tree.Path("merged/x"));
  ASSERT_NE(lower.st_dev, merged.st_dev);
  ASSERT_EQ(lower.st_ino, merged.st_ino) << "this overlay gives its files inode numbers of its own";

  EXPECT_EQ(PairsBelow(tree), Expected({{"lower/x", "lower/y"},
                                        {"lower/x", "merged/y"},
                                        {"merged/x", "lower/y"},
                                        {"merged/x", "merged/y"}}));
}

TEST(ViewsOfOneFile, FuseMirrorIsNoCopyOfTheFolderItShows) {
  if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0) {
    GTEST_SKIP() << "a FUSE mount needs root and /dev/fuse";
  }
  if (std::system("command -v bindfs >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "bindfs is not installed";
  }
  TempTree tree;
  tree.File("orig/x", kX);
  tree.File("orig/sub/y", kX);
  tree.HardLink("orig/x", "orig/x-hard");
  tree.Folder("mirror");
  Mounts mounts;
  ASSERT_EQ(mounts.Run("bindfs '" + tree.Path("orig") + "' '" + tree.Path("mirror") + "'",
                       tree.Path("mirror")),
            0);
  ASSERT_NE(StatOf(tree.Path("orig/x")).st_dev, StatOf(tree.Path("mirror/x")).st_dev);

  // x, x-hard and their views are one file, y and its view another.
  std::vector<std::pair<std::string, std::string>> want;
  for (const char* a : {"orig/x", "orig/x-hard", "mirror/x", "mirror/x-hard"}) {
    for (const char* b : {"orig/sub/y", "mirror/sub/y"}) {
      want.emplace_back(a, b);
    }
  }
  EXPECT_EQ(PairsBelow(tree), Expected(want));
}

// Two copies of one file system image: the same inode numbers and times on two devices, but two
// real copies, since neither is an overlay or a mirror.
TEST(ViewsOfOneFile, EqualInodesAndTimesOnTwoPlainFileSystemsStayAPair) {
  if (::geteuid() != 0 || std::system("command -v mkfs.ext2 >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "needs root and mkfs.ext2";
  }
  TempTree images;
  TempTree tree;
  tree.Folder("one");
  tree.Folder("two");
  const std::string image = images.Path("one.img");
  const std::string copy = images.Path("two.img");
  const std::string make = "truncate -s 4M '" + image + "' && mkfs.ext2 -q -F '" + image +
                           "' && mount -o loop '" + image + "' '" + tree.Path("one") +
                           "' && printf 'ten bytes!' >'" + tree.Path("one/x") + "' && umount '" +
                           tree.Path("one") + "' && cp '" + image + "' '" + copy + "'";
  if (std::system(make.c_str()) != 0) {
    GTEST_SKIP() << "cannot make and loop-mount an ext2 image here";
  }
  Mounts mounts;
  ASSERT_EQ(
      mounts.Run("mount -o loop,ro '" + image + "' '" + tree.Path("one") + "'", tree.Path("one")),
      0);
  ASSERT_EQ(
      mounts.Run("mount -o loop,ro '" + copy + "' '" + tree.Path("two") + "'", tree.Path("two")),
      0);
  const struct stat one = StatOf(tree.Path("one/x"));
  const struct stat two = StatOf(tree.Path("two/x"));
  ASSERT_EQ(one.st_ino, two.st_ino);
  ASSERT_EQ(one.st_mtim.tv_nsec, two.st_mtim.tv_nsec);
  ASSERT_NE(one.st_dev, two.st_dev);
  EXPECT_EQ(PairsBelow(tree), Expected({{"one/x", "two/x"}}));
}

}  // namespace
}  // namespace quorvane
