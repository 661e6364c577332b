// RemoveDuplicate: the last check before a file of a pair is deleted. Every case builds the two
// entries on a real tree and looks on disk at what is left afterwards.
#include "safe_delete.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>

#include "test_tree.h"

namespace quorvane {
namespace {

using testing::AsUnprivileged;
using testing::TempTree;

bool Exists(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

std::string Big(char last) {
  std::string content(70000, 'q');
  content.back() = last;
  return content;
}

struct Case {
  const char* name;
  // Builds the entries "doomed" and "kept" (and whatever else the case needs) in the tree.
  std::function<void(TempTree&)> build;
  int expected;          // RemoveDuplicate's answer
  bool doomedGoes;       // whether the entry "doomed" is gone afterwards
  const char* mustStay;  // a further entry that must still exist, or ""
};

const Case kCases[] = {
    {"EqualSmallCopies",
     [](TempTree& t) {
       t.File("doomed", "same bytes");
       t.File("kept", "same bytes");
     },
     0, true, ""},
    {"EqualLargeCopies",
     [](TempTree& t) {
       t.File("doomed", Big('x'));
       t.File("kept", Big('x'));
     },
     0, true, ""},
    {"LargeCopiesDifferingInTheLastByte",
     [](TempTree& t) {
       t.File("doomed", Big('x'));
       t.File("kept", Big('y'));
     },
     NotAnEqualCopy, false, ""},
    {"SameSizeOtherBytes",
     [](TempTree& t) {
       t.File("doomed", "abcd");
       t.File("kept", "abce");
     },
     NotAnEqualCopy, false, ""},
    {"KeptFileGrew",
     [](TempTree& t) {
       t.File("doomed", "abcd");
       t.File("kept", "abcde");
     },
     NotAnEqualCopy, false, ""},
    {"KeptFileGone", [](TempTree& t) { t.File("doomed", "abcd"); }, NotAnEqualCopy, false, ""},
    {"DoomedFileGone", [](TempTree& t) { t.File("kept", "abcd"); }, ENOENT, false, "kept"},
    {"KeptIsALinkToDoomed",
     [](TempTree& t) {
       t.File("doomed", "abcd");
       t.Link("doomed", "kept");
     },
     NotAnEqualCopy, false, ""},
    {"DoomedIsALinkToKept",
     [](TempTree& t) {
       t.File("kept", "abcd");
       t.Link("kept", "doomed");
     },
     NotAnEqualCopy, false, ""},
    {"DoomedIsAHardLinkOfKept",
     [](TempTree& t) {
       t.File("kept", "abcd");
       t.HardLink("kept", "doomed");
     },
     NotAnEqualCopy, false, ""},
    // Removing a link loses no data as long as its target is a third file; the target stays.
    {"DoomedIsALinkToAThirdCopy",
     [](TempTree& t) {
       t.File("third", "abcd");
       t.Link("third", "doomed");
       t.File("kept", "abcd");
     },
     0, true, "third"},
    {"KeptIsALinkToAThirdCopy",
     [](TempTree& t) {
       t.File("doomed", "abcd");
       t.File("third", "abcd");
       t.Link("third", "kept");
     },
     0, true, "third"},
    {"KeptIsADanglingLink",
     [](TempTree& t) {
       t.File("doomed", "abcd");
       t.Link("nowhere", "kept");
     },
     NotAnEqualCopy, false, ""},
    {"KeptIsAFolder",
     [](TempTree& t) {
       t.File("doomed", "abcd");
       t.Folder("kept");
     },
     NotAnEqualCopy, false, ""},
    {"DoomedIsAFifo",
     [](TempTree& t) {
       t.Fifo("doomed");
       t.File("kept", "");
     },
     NotAnEqualCopy, false, ""},
    {"EmptyFiles",
     [](TempTree& t) {
       t.File("doomed", "");
       t.File("kept", "");
     },
     0, true, ""},
};

class RemoveDuplicateTest : public ::testing::TestWithParam<Case> {};

TEST_P(RemoveDuplicateTest, DeletesOnlyAnEqualSecondCopy) {
  const Case& c = GetParam();
  TempTree tree;
  c.build(tree);
  const bool keptExisted = Exists(tree.Path("kept"));
  const bool doomedExisted = Exists(tree.Path("doomed"));

  EXPECT_EQ(RemoveDuplicate(tree.Path("doomed"), tree.Path("kept")), c.expected);
  EXPECT_EQ(Exists(tree.Path("doomed")), doomedExisted && !c.doomedGoes);
  EXPECT_EQ(Exists(tree.Path("kept")), keptExisted);
  if (c.mustStay[0] != '\0') {
    EXPECT_TRUE(Exists(tree.Path(c.mustStay)));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RemoveDuplicateTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A folder the user may not write to: the file system refuses, and its errno comes back. Root
// writes anywhere, so as root the attempt runs in a child that gave up root first.
TEST(RemoveDuplicateRefusal, WriteProtectedFolderGivesTheSystemsError) {
  TempTree tree;
  const std::string doomed = tree.File("locked/doomed", "abcd");
  const std::string kept = tree.File("kept", "abcd");
  ASSERT_EQ(::chmod(tree.path().c_str(), 0755), 0);
  ::chmod(doomed.c_str(), 0644);
  ::chmod(kept.c_str(), 0644);
  tree.Chmod("locked", 0555);

  // errno values fit the child's exit status.
  const int outcome = AsUnprivileged([&] { return RemoveDuplicate(doomed, kept); });
  ASSERT_NE(outcome, -1) << "could not give up root";
  EXPECT_EQ(outcome, EACCES);
  EXPECT_TRUE(Exists(doomed));
  EXPECT_TRUE(Exists(kept));
}

}  // namespace
}  // namespace quorvane
