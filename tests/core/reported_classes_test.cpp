// SPDX-License-Identifier: GPL-3.0-or-later
// How a report lists the classes of identical files: the space of their extra copies, the
// classes by that space, and each file under a name that is not a link to it.
#include "reported_classes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "search.h"
#include "test_tree.h"

namespace quorvane {
namespace {

using testing::TempTree;

SearchResult SearchOf(const std::string& folder) {
  ScanProgress progress;
  return Search({folder}, progress);
}

// The name of the first file of each class, in the given order of the classes.
std::vector<std::string> FirstNames(const SearchResult& result,
                                    const std::vector<std::uint32_t>& classes) {
  std::vector<std::string> names;
  std::vector<std::int32_t> files;
  for (const std::uint32_t start : classes) {
    result.pairs.FilesOfClass(start, files);
    names.emplace_back(result.catalogue[files.front()].name);
  }
  return names;
}

TEST(ReportedClasses, ExtraCopiesAreTheFilesPastOneTimesTheSize) {
  EXPECT_EQ(ExtraCopiesBytes(5, 0), 0);
  EXPECT_EQ(ExtraCopiesBytes(5, 1), 0);
  EXPECT_EQ(ExtraCopiesBytes(5, 2), 5);
  EXPECT_EQ(ExtraCopiesBytes(5, 4), 15);
  EXPECT_EQ(ExtraCopiesBytes(std::int64_t{1} << 40, 3), std::int64_t{2} << 40);
}

// Three copies of 4 bytes and two of 8 take 8 bytes each, two copies of 10 bytes take 10, and a
// second name of a file is no extra copy: the 10-byte class comes first, the two others after it
// in the order of their first files.
TEST(ReportedClasses, ClassesBySpaceLargestFirstAndEqualOnesInSearchOrder) {
  TempTree tree;
  tree.File("four1", "1234");
  tree.File("four2", "1234");
  tree.File("four3", "1234");
  tree.File("eight1", "12345678");
  tree.File("eight2", "12345678");
  tree.File("ten1", "1234567890");
  tree.File("ten2", "1234567890");
  tree.HardLink("ten1", "ten1-again");
  tree.HardLink("ten2", "ten2-again");
  const SearchResult result = SearchOf(tree.path());

  std::vector<std::uint32_t> searchOrder;
  result.pairs.ForEachClass([&](std::uint32_t start) {
    searchOrder.push_back(start);
    return true;
  });
  ASSERT_EQ(searchOrder.size(), 3U);
  const std::vector<std::string> found = FirstNames(result, searchOrder);
  std::vector<std::string> expected;
  for (const std::string& name : found) {
    if (name.rfind("ten", 0) == 0) {
      expected.insert(expected.begin(), name);
    } else {
      expected.push_back(name);
    }
  }
  EXPECT_EQ(FirstNames(result, ClassesBySpace(result.catalogue, result.pairs)), expected);
}

// The links are met first (their folder is the first start folder), yet each file is reported by
// its own name, never by a symbolic link to it.
TEST(ReportedClasses, AFileIsReportedByANameThatIsNotALink) {
  TempTree tree;
  tree.File("real/x", "same bytes");
  tree.File("real/y", "same bytes");
  tree.Link(tree.Path("real/x"), "a/link-to-x");
  tree.Link(tree.Path("real/x"), "a/second-link-to-x");
  tree.File("outside/only", "other bytes");
  tree.File("real/twin", "other bytes");
  tree.Link(tree.Path("outside/only"), "a/link-to-only");
  ScanProgress progress;
  const SearchResult result =
      Search({tree.Path("a"), tree.Path("real"), tree.Path("outside")}, progress);
  ASSERT_EQ(result.catalogue[0].folder.view(), tree.Path("a"));

  std::vector<std::string> names;
  std::vector<std::int32_t> files;
  result.pairs.ForEachClass([&](std::uint32_t start) {
    ReportedFilesOfClass(result.catalogue, result.pairs, start, files);
    for (const std::int32_t pos : files) {
      names.push_back(FullPath(result.catalogue[pos]));
    }
    return true;
  });
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{tree.Path("outside/only"), tree.Path("real/twin"),
                                             tree.Path("real/x"), tree.Path("real/y")}));
}

}  // namespace
}  // namespace quorvane
