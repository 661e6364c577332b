// SPDX-License-Identifier: GPL-3.0-or-later
// The search on real trees: several start folders walked into one catalogue and paired across,
// what ends it early (a start folder that cannot be walked, a full catalogue, a stop), and the
// stage it tells a display.
#include "search.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstring>

#include <algorithm>
#include <cerrno>
#include <set>
#include <string>
#include <vector>

#include "catalogue_record.h"
#include "test_tree.h"

namespace quorvane {
namespace {

using testing::Names;
using testing::TempTree;

// The pairs as the names of their two files.
std::set<std::pair<std::string, std::string>> PairNames(const SearchResult& result) {
  std::set<std::pair<std::string, std::string>> names;
  for (std::int64_t k = 0; k < result.pairs.size(); ++k) {
    const Pair pair = result.pairs[k];
    names.emplace(result.catalogue[pair.firstPos].name, result.catalogue[pair.secondPos].name);
  }
  return names;
}

TEST(Search, SeveralFoldersInOneCatalogueEachWalkedOnce) {
  TempTree tree;
  tree.File("a/one", "same bytes");
  tree.File("a/inner/two", "other bytes");
  tree.File("b/three", "same bytes");
  tree.File("b/four", "other bytes");
  ScanProgress progress;
  // a/inner lies in a, and b comes twice: each file is found once, in the order given.
  const SearchResult result = Search(
      {tree.Path("b"), tree.Path("a/inner"), tree.Path("a"), tree.Path("b") + "/"}, progress);
  EXPECT_EQ(result.walkOutcome, 0);
  EXPECT_EQ(result.pairingOutcome, 0);
  std::vector<std::string> names = Names(result.catalogue);
  ASSERT_EQ(names.size(), 4U);
  std::sort(names.begin(), names.begin() + 2);  // within a folder, the listing's order
  std::sort(names.begin() + 2, names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"four", "three", "one", "two"}));
  EXPECT_EQ(PairNames(result).size(), 2U);
  EXPECT_EQ(progress.filesFound.load(), 4);
  EXPECT_EQ(progress.stage.load(), ScanProgress::Stage::kComparing);
}

// A bind mount of a start folder, and one of a folder above another start folder, name folders
// already given: each file is found once, and no file pairs with itself under a second path.
TEST(Search, AFolderGivenAgainThroughABindMountIsWalkedOnce) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "a bind mount needs root";
  }
  TempTree tree;
  tree.File("a/one", "same bytes");
  tree.File("a/sub/two", "same bytes");
  tree.Folder("again");
  tree.Folder("above");
  if (::mount(tree.Path("a").c_str(), tree.Path("again").c_str(), nullptr, MS_BIND, nullptr) != 0) {
    GTEST_SKIP() << "cannot bind-mount here: " << std::strerror(errno);
  }
  if (::mount(tree.path().c_str(), tree.Path("above").c_str(), nullptr, MS_BIND, nullptr) != 0) {
    ::umount2(tree.Path("again").c_str(), MNT_DETACH);
    GTEST_SKIP() << "cannot bind-mount here: " << std::strerror(errno);
  }
  ScanProgress progress;
  const SearchResult result =
      Search({tree.Path("a"), tree.Path("again"), tree.Path("above/a/sub")}, progress);
  ::umount2(tree.Path("again").c_str(), MNT_DETACH);
  ::umount2(tree.Path("above").c_str(), MNT_DETACH);
  EXPECT_EQ(result.walkOutcome, 0);
  EXPECT_EQ(result.catalogue.size(), 2);
  EXPECT_EQ(result.pairs.size(), 1);
}

// A start folder given once through a link with a long path and once under a short one, or a
// folder given inside it: the walk's length limit leaves a deep folder out under the long text,
// so the short one must be walked, or the deep copy pairs with nothing.
TEST(Search, AFolderGivenUnderAShortAndALongPathIsWalkedUnderTheShortOne) {
  TempTree tree;
  // The copy's folder text fits the limit under the real path of "real", not under the link's.
  const std::size_t linkLength = 250 - tree.Path("").size() - 60;
  const std::string longLink(linkLength, 'L');
  std::string deep = "real/sub";
  while (tree.Path(deep).size() + 40 < 240) {
    deep += "/" + std::string(30, 'd');
  }
  const std::string deepCopy = tree.File(deep + "/copy", "same bytes");
  tree.File("real/sub/copy", "same bytes");
  tree.Link(tree.Path("real"), longLink);
  ASSERT_LE(tree.Path(deep).size(), 250U);
  ASSERT_GT(tree.Path(longLink).size() + tree.Path(deep).size() - tree.Path("real").size(), 250U);
  const std::vector<std::vector<std::string>> givens = {
      {tree.Path(longLink), tree.Path("real")},
      {tree.Path(longLink) + "/", tree.Path("real") + "/"},
      {tree.Path(longLink), tree.Path("real/sub")},
      {tree.Path("real"), tree.Path(longLink)},
  };
  for (const std::vector<std::string>& folders : givens) {
    ScanProgress progress;
    const SearchResult result = Search(folders, progress);
    EXPECT_EQ(result.walkOutcome, 0);
    // The other copy may be listed under both paths, each name making a pair with the deep one.
    bool deepPaired = result.pairs.size() > 0;
    for (std::int64_t k = 0; k < result.pairs.size(); ++k) {
      const Pair pair = result.pairs[k];
      deepPaired = deepPaired && (FullPath(result.catalogue[pair.firstPos]) == deepCopy ||
                                  FullPath(result.catalogue[pair.secondPos]) == deepCopy);
    }
    EXPECT_TRUE(deepPaired) << folders[0] << " and " << folders[1];
  }
}

// A start folder inside another one given, where that one's walk cannot reach it: a folder on
// the way may be entered but not listed. It is walked under its own path, and only then.
TEST(Search, AFolderInsideAnotherIsWalkedWhenThatWalkCannotReachIt) {
  TempTree tree;
  tree.File("a/one", "same bytes");
  tree.File("a/passage/inner/two", "same bytes");
  tree.File("a/open/inner/three", "same bytes");
  tree.Chmod("", 0755);  // the child may not be the tree's owner
  tree.Chmod("a/passage", 0311);
  const std::string root = tree.path();
  const auto seen = testing::AsUnprivilegedText([&root] {
    std::string text;
    for (const char* inner : {"/a/passage/inner", "/a/open/inner"}) {
      // Given before and after the folder it lies in.
      for (bool innerFirst : {true, false}) {
        ScanProgress progress;
        const std::vector<std::string> folders =
            innerFirst ? std::vector<std::string>{root + inner, root + "/a"}
                       : std::vector<std::string>{root + "/a", root + inner};
        const SearchResult result = Search(folders, progress);
        text += std::string(inner) + (innerFirst ? " first: " : " last: ") +
                std::to_string(result.walkOutcome) + ", " +
                std::to_string(result.catalogue.size()) + " files\n";
      }
    }
    return text;
  });
  ASSERT_TRUE(seen) << "the unprivileged search failed";
  EXPECT_EQ(*seen,
            "/a/passage/inner first: 0, 3 files\n/a/passage/inner last: 0, 3 files\n"
            "/a/open/inner first: 0, 2 files\n/a/open/inner last: 0, 2 files\n");
}

// A start folder inside another one given, where that one's walk leaves it out by a pattern
// (its own name, one above it, or its path below the other): it is walked under its own path, as
// a folder given by name is. A pattern that leaves out nothing on the way leaves it to the other
// walk, and each file is found once.
TEST(Search, AFolderGivenIsWalkedWhereAPatternLeavesItOutOfAnotherWalk) {
  TempTree tree;
  tree.File("a/two", "same bytes");
  tree.File("a/sub/x/one", "same bytes");
  struct Case {
    std::vector<std::string> names;
    std::vector<std::string> paths;
  };
  const Case cases[] = {
      {{"sub"}, {}}, {{"x"}, {}}, {{}, {"sub/*"}}, {{}, {"/sub"}}, {{"other"}, {"sub/y"}}, {{}, {}},
  };
  for (const Case& filter : cases) {
    for (const bool innerFirst : {false, true}) {
      SCOPED_TRACE(::testing::PrintToString(filter.names) + " " +
                   ::testing::PrintToString(filter.paths) + (innerFirst ? ", inner first" : ""));
      ScanProgress progress;
      SearchLimits limits;
      limits.filter.names = filter.names;
      limits.filter.paths = filter.paths;
      const std::string a = tree.Path("a");
      const std::string inner = tree.Path("a/sub/x");
      const SearchResult result = Search(
          innerFirst ? std::vector<std::string>{inner, a} : std::vector<std::string>{a, inner},
          progress, limits);
      EXPECT_EQ(result.walkOutcome, 0);
      EXPECT_EQ(result.catalogue.size(), 2);
      EXPECT_EQ(PairNames(result).size(), 1U);
    }
  }
}

TEST(Search, WhatEndsItEarly) {
  TempTree tree;
  tree.File("a/x", "same bytes");
  tree.File("a/y", "same bytes");
  tree.File("a/z", "same bytes");
  tree.File("b/w", "same bytes");
  {
    // A start folder that cannot be walked: its error and which one, and nothing paired.
    ScanProgress progress;
    const SearchResult result = Search({tree.Path("a"), tree.Path("missing")}, progress);
    EXPECT_EQ(result.walkOutcome, ENOENT);
    EXPECT_EQ(result.failedFolder, 1U);
    EXPECT_TRUE(result.walkFailed());
    EXPECT_EQ(result.pairs.size(), 0);
    EXPECT_EQ(progress.stage.load(), ScanProgress::Stage::kWalking);
  }
  {
    // A full catalogue: the first files are paired, and the later folders are not walked.
    ScanProgress progress;
    SearchLimits limits;
    limits.mostRecords = 2;
    const SearchResult result = Search({tree.Path("a"), tree.Path("b")}, progress, limits);
    EXPECT_EQ(result.walkOutcome, CatalogueFull);
    EXPECT_FALSE(result.walkFailed());
    EXPECT_EQ(result.catalogue.size(), 2);
    EXPECT_EQ(result.pairs.size(), 1);
  }
  {
    // A stop in the walk, and one in the pairing pass.
    ScanProgress walking;
    walking.RequestStop();
    const SearchResult stoppedWalk = Search({tree.Path("a")}, walking);
    EXPECT_EQ(stoppedWalk.walkOutcome, Cancelled);
    EXPECT_TRUE(stoppedWalk.cancelled());
    ScanProgress pairing;
    pairing.checkpoint = [&pairing] {
      if (pairing.stage.load() == ScanProgress::Stage::kComparing) {
        pairing.RequestStop();
      }
    };
    const SearchResult stoppedPairing = Search({tree.Path("a")}, pairing);
    EXPECT_EQ(stoppedPairing.walkOutcome, 0);
    EXPECT_EQ(stoppedPairing.pairingOutcome, Cancelled);
    EXPECT_TRUE(stoppedPairing.cancelled());
    EXPECT_EQ(stoppedPairing.pairs.size(), 0);
  }
}

TEST(Search, TheFilterLeavesFilesOut) {
  TempTree tree;
  tree.File("small1", "ab");
  tree.File("small2", "ab");
  tree.File("large1", "abcdefgh");
  tree.File("large2", "abcdefgh");
  tree.File("skip/large3", "abcdefgh");
  ScanProgress progress;
  SearchLimits limits;
  limits.filter.minSize = 3;
  limits.filter.names = {"skip"};
  const SearchResult result = Search({tree.path()}, progress, limits);
  EXPECT_EQ(result.catalogue.size(), 2);
  EXPECT_EQ(PairNames(result).size(), 1U);
}

}  // namespace
}  // namespace quorvane
