// SPDX-License-Identifier: GPL-3.0-or-later
// RemoveDuplicate: the last check before a file of a pair is deleted. Every case builds the pair
// on a real tree as "d/x" (to delete) and "k/x" (to keep), changes it before or during the check,
// and looks on disk at what is left afterwards: nothing may ever leave no copy of the content.
#include "safe_delete.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <latch>
#include <ostream>
#include <semaphore>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "content_compare.h"
#include "duplicate_pairing.h"
#include "file_catalogue.h"
#include "folder_walk.h"
#include "mounts.h"
#include "search.h"
#include "stepped_action.h"
#include "test_tree.h"

namespace quorvane {
namespace {

using testing::AsUnprivilegedText;
using testing::ContentOf;
using testing::Exists;
using testing::InChildText;
using testing::Mounts;
using testing::Pattern;
using testing::TempTree;

constexpr std::size_t kChunk = kCompareChunk;  // the check reads this much per step

// The names in folder that the check gives files it moves aside.
std::vector<std::string> AsideNames(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      if (std::strncmp(entry->d_name, ".quorvane-", 10) == 0) {
        names.emplace_back(entry->d_name);
      }
    }
    ::closedir(dir);
  }
  return names;
}

// A new version of rel, the way editors save: written beside it, then renamed over it.
void Replace(TempTree& t, const std::string& rel, const std::string& content) {
  t.File(rel + ".new", content);
  ASSERT_EQ(::rename(t.Path(rel + ".new").c_str(), t.Path(rel).c_str()), 0);
}

// The folder rel moves to rel + "-old", and a link to target takes its place.
void SwapForLink(TempTree& t, const std::string& rel, const std::string& target) {
  ASSERT_EQ(::rename(t.Path(rel).c_str(), t.Path(rel + "-old").c_str()), 0);
  t.Link(t.Path(target), rel);
}

// Replaces rel by a link of the given kind to target, atomically.
void RenameLinkOver(TempTree& t, const std::string& rel, const std::string& target, bool hard) {
  if (hard) {
    t.HardLink(target, rel + ".new");
  } else {
    t.Link(t.Path(target), rel + ".new");
  }
  ASSERT_EQ(::rename(t.Path(rel + ".new").c_str(), t.Path(rel).c_str()), 0);
}

const std::string kBytes = Pattern(5000);
const std::string kOther = testing::Flipped(kBytes, 4999);  // same size, last byte differs

enum class Moment {
  kBefore,         // between the scan and the check
  kDuringCompare,  // at the check's first read
  kAfterCompare,   // compared, nothing moved yet
  kAfterMove,      // the file to delete stands aside, nothing checked yet
};

struct Expected {
  std::string rel;
  std::string content;  // what reading rel (following links) gives
};

struct Case {
  const char* name;
  std::function<void(TempTree&)> build;  // the pair and whatever else the case needs
  std::function<void(TempTree&)> change = {};
  Moment when = Moment::kBefore;
  ActResult expected = ActOutcome::kDone;
  std::vector<Expected> after = {};  // files that must hold exactly this afterwards
  std::vector<std::string> gone = {};
  const char* doomed = "d/x";
  const char* kept = "k/x";
};

// Both files get a modification time long past, so that a write during the check shows in it
// even where the kernel keeps coarse timestamps.
void Age(const std::string& path) {
  const struct timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), past, AT_SYMLINK_NOFOLLOW), 0);
}

void EqualCopies(TempTree& t) {
  Age(t.File("d/x", kBytes));
  Age(t.File("k/x", kBytes));
}

const Expected kDoomedStays{"d/x", kBytes};
const Expected kKeptStays{"k/x", kBytes};

const Case kCases[] = {
    // What the check finds, whatever happened since the scan.
    {.name = "EqualCopies", .build = EqualCopies, .after = {kKeptStays}, .gone = {"d/x"}},
    {.name = "EqualLargeCopies",
     .build =
         [](TempTree& t) {
           t.File("d/x", Pattern(3 * kChunk + 7));
           t.File("k/x", Pattern(3 * kChunk + 7));
         },
     .after = {{"k/x", Pattern(3 * kChunk + 7)}},
     .gone = {"d/x"}},
    {.name = "EmptyFiles",
     .build =
         [](TempTree& t) {
           t.File("d/x", "");
           t.File("k/x", "");
         },
     .after = {{"k/x", ""}},
     .gone = {"d/x"}},
    {.name = "LastByteDiffers",
     .build =
         [](TempTree& t) {
           t.File("d/x", kBytes);
           t.File("k/x", kOther);
         },
     .expected = ActOutcome::kFilesDiffer,
     .after = {kDoomedStays, {"k/x", kOther}}},
    {.name = "LargeFilesDifferInTheLastChunk",
     .build =
         [](TempTree& t) {
           t.File("d/x", Pattern(2 * kChunk + 1));
           t.File("k/x", testing::Flipped(Pattern(2 * kChunk + 1), 2 * kChunk));
         },
     .expected = ActOutcome::kFilesDiffer,
     .after = {{"d/x", Pattern(2 * kChunk + 1)}}},
    {.name = "KeptLonger",
     .build =
         [](TempTree& t) {
           t.File("d/x", kBytes);
           t.File("k/x", kBytes + "!");
         },
     .expected = ActOutcome::kFilesDiffer,
     .after = {kDoomedStays}},
    {.name = "KeptReplacedByOtherBytes",
     .build = EqualCopies,
     .change = [](TempTree& t) { Replace(t, "k/x", kOther); },
     .expected = ActOutcome::kFilesDiffer,
     .after = {kDoomedStays, {"k/x", kOther}}},
    {.name = "KeptGone",
     .build = [](TempTree& t) { t.File("d/x", kBytes); },
     .expected = ActOutcome::kKeptGone,
     .after = {kDoomedStays}},
    {.name = "KeptFolderGone",
     .build = [](TempTree& t) { t.File("d/x", kBytes); },
     .expected = ActOutcome::kKeptGone,
     .after = {kDoomedStays},
     .kept = "k/sub/x"},
    {.name = "DoomedGone",
     .build = [](TempTree& t) { t.File("k/x", kBytes); },
     .expected = ActOutcome::kDoomedGone,
     .after = {kKeptStays}},
    {.name = "DoomedFolderGone",
     .build = [](TempTree& t) { t.File("k/x", kBytes); },
     .expected = ActOutcome::kDoomedGone,
     .after = {kKeptStays},
     .doomed = "d/sub/x"},
    {.name = "DoomedReplacedByANewVersion",
     .build = EqualCopies,
     .change = [](TempTree& t) { Replace(t, "d/x", kOther); },
     .expected = ActOutcome::kFilesDiffer,
     .after = {{"d/x", kOther}, kKeptStays}},
    {.name = "KeptIsALinkToDoomed",
     .build =
         [](TempTree& t) {
           t.File("d/x", kBytes);
           t.Link(t.Path("d/x"), "k/x");
         },
     .expected = ActOutcome::kSameFile,
     .after = {kDoomedStays, kKeptStays}},
    {.name = "DoomedIsALinkToKept",
     .build =
         [](TempTree& t) {
           t.File("k/x", kBytes);
           t.Link(t.Path("k/x"), "d/x");
         },
     .expected = ActOutcome::kSameFile,
     .after = {kDoomedStays, kKeptStays}},
    {.name = "DoomedIsAHardLinkOfKept",
     .build =
         [](TempTree& t) {
           t.File("k/x", kBytes);
           t.HardLink("k/x", "d/x");
         },
     .expected = ActOutcome::kSameFile,
     .after = {kDoomedStays, kKeptStays}},
    {.name = "DoomedFolderSwappedForALinkToTheKeptFolder",
     .build = EqualCopies,
     .change = [](TempTree& t) { SwapForLink(t, "d", "k"); },
     .expected = ActOutcome::kSameFile,
     .after = {{"d-old/x", kBytes}, kKeptStays}},
    {.name = "KeptFolderSwappedForALinkToTheDoomedFolder",
     .build = EqualCopies,
     .change = [](TempTree& t) { SwapForLink(t, "k", "d"); },
     .expected = ActOutcome::kSameFile,
     .after = {kDoomedStays, {"k-old/x", kBytes}}},
    // Removing a link loses no data as long as its target is a third file; the target stays.
    {.name = "DoomedIsALinkToAThirdCopy",
     .build =
         [](TempTree& t) {
           t.File("third", kBytes);
           t.Link(t.Path("third"), "d/x");
           t.File("k/x", kBytes);
         },
     .after = {{"third", kBytes}, kKeptStays},
     .gone = {"d/x"}},
    {.name = "KeptIsALinkToAThirdCopy",
     .build =
         [](TempTree& t) {
           t.File("d/x", kBytes);
           t.File("third", kBytes);
           t.Link(t.Path("third"), "k/x");
         },
     .after = {{"third", kBytes}},
     .gone = {"d/x"}},
    {.name = "KeptIsADanglingLink",
     .build =
         [](TempTree& t) {
           t.File("d/x", kBytes);
           t.Link(t.Path("nowhere"), "k/x");
         },
     .expected = ActOutcome::kKeptGone,
     .after = {kDoomedStays}},
    {.name = "DoomedIsADanglingLink",
     .build =
         [](TempTree& t) {
           t.Link(t.Path("nowhere"), "d/x");
           t.File("k/x", kBytes);
         },
     .expected = ActOutcome::kDoomedGone,
     .after = {kKeptStays}},
    {.name = "KeptIsAFolder",
     .build =
         [](TempTree& t) {
           t.File("d/x", kBytes);
           t.Folder("k/x");
         },
     .expected = ActOutcome::kKeptNotAFile,
     .after = {kDoomedStays}},
    {.name = "DoomedIsAFolder",
     .build =
         [](TempTree& t) {
           t.Folder("d/x");
           t.File("k/x", "");
         },
     .expected = ActOutcome::kDoomedNotAFile,
     .after = {{"k/x", ""}}},
    {.name = "DoomedIsAFifo",
     .build =
         [](TempTree& t) {
           t.Fifo("d/x");
           t.File("k/x", "");
         },
     .expected = ActOutcome::kDoomedNotAFile,
     .after = {{"k/x", ""}}},
    {.name = "DoomedPathEndsInASlash",
     .build = EqualCopies,
     .expected = ActOutcome::kDoomedNotAFile,
     .after = {kDoomedStays, kKeptStays},
     .doomed = "d/x/"},

    // While the check compares: it reads through the descriptors it opened, so what it compared
    // is no longer what the paths show, and that is what the checks after the move find.
    {.name = "KeptReplacedByACopyDuringTheComparison",
     .build = EqualCopies,
     .change = [](TempTree& t) { Replace(t, "k/x", kBytes); },
     .when = Moment::kDuringCompare,
     .expected = ActOutcome::kKeptReplaced,
     .after = {kDoomedStays, kKeptStays}},
    {.name = "KeptRemovedDuringTheComparison",
     .build = EqualCopies,
     .change = [](TempTree& t) { t.Remove("k/x"); },
     .when = Moment::kDuringCompare,
     .expected = ActOutcome::kKeptGone,
     .after = {kDoomedStays}},
    {.name = "KeptTurnedIntoALinkToDoomedDuringTheComparison",
     .build = EqualCopies,
     .change = [](TempTree& t) { RenameLinkOver(t, "k/x", "d/x", false); },
     .when = Moment::kDuringCompare,
     .expected = ActOutcome::kKeptGone,  // the link leads to the name that was moved aside
     .after = {kDoomedStays, kKeptStays}},
    {.name = "KeptTurnedIntoAHardLinkOfDoomedDuringTheComparison",
     .build = EqualCopies,
     .change = [](TempTree& t) { RenameLinkOver(t, "k/x", "d/x", true); },
     .when = Moment::kDuringCompare,
     .expected = ActOutcome::kKeptReplaced,
     .after = {kDoomedStays, kKeptStays}},
    {.name = "KeptFolderSwappedForALinkToTheDoomedFolderDuringTheComparison",
     .build = EqualCopies,
     .change = [](TempTree& t) { SwapForLink(t, "k", "d"); },
     .when = Moment::kDuringCompare,
     .expected = ActOutcome::kKeptGone,
     .after = {kDoomedStays, {"k-old/x", kBytes}}},
    {.name = "DoomedReplacedByANewVersionDuringTheComparison",
     .build = EqualCopies,
     .change = [](TempTree& t) { Replace(t, "d/x", kOther); },
     .when = Moment::kDuringCompare,
     .expected = ActOutcome::kDoomedReplaced,
     .after = {{"d/x", kOther}, kKeptStays}},
    // Even a new version with the same bytes was never compared: it is not deleted.
    {.name = "DoomedReplacedBySameBytesDuringTheComparison",
     .build = EqualCopies,
     .change = [](TempTree& t) { Replace(t, "d/x", kBytes); },
     .when = Moment::kDuringCompare,
     .expected = ActOutcome::kDoomedReplaced,
     .after = {kDoomedStays, kKeptStays}},
    {.name = "DoomedReplacedByAFolderDuringTheComparison",
     .build = EqualCopies,
     .change =
         [](TempTree& t) {
           ASSERT_EQ(::rename(t.Path("d/x").c_str(), t.Path("d/x-old").c_str()), 0);
           t.Folder("d/x");
         },
     .when = Moment::kDuringCompare,
     .expected = ActOutcome::kDoomedReplaced,
     .after = {{"d/x-old", kBytes}, kKeptStays}},
    {.name = "DoomedWrittenToAfterTheComparison",
     .build = EqualCopies,
     .change = [](TempTree& t) { t.File("d/x", kOther); },  // in place: the same file
     .when = Moment::kAfterCompare,
     .expected = ActOutcome::kFilesDiffer,
     .after = {{"d/x", kOther}, kKeptStays}},
    {.name = "KeptWrittenToAfterTheComparison",
     .build = EqualCopies,
     .change = [](TempTree& t) { t.File("k/x", kOther); },
     .when = Moment::kAfterCompare,
     .expected = ActOutcome::kFilesDiffer,
     .after = {kDoomedStays, {"k/x", kOther}}},
    {.name = "DoomedReplacedAfterTheComparison",
     .build = EqualCopies,
     .change = [](TempTree& t) { Replace(t, "d/x", kBytes); },
     .when = Moment::kAfterCompare,
     .expected = ActOutcome::kDoomedReplaced,
     .after = {kDoomedStays, kKeptStays}},

    // After the move: the old name is free, the file to delete no longer reachable by it.
    {.name = "KeptRemovedAfterTheMove",
     .build = EqualCopies,
     .change = [](TempTree& t) { t.Remove("k/x"); },
     .when = Moment::kAfterMove,
     .expected = ActOutcome::kKeptGone,
     .after = {kDoomedStays}},
    {.name = "KeptReplacedAfterTheMove",
     .build = EqualCopies,
     .change = [](TempTree& t) { Replace(t, "k/x", kBytes); },
     .when = Moment::kAfterMove,
     .expected = ActOutcome::kKeptReplaced,
     .after = {kDoomedStays, kKeptStays}},
    // An editor saving a new version under the old name: the compared file goes, the new one
    // stays.
    {.name = "NewVersionSavedAfterTheMove",
     .build = EqualCopies,
     .change = [](TempTree& t) { t.File("d/x", kOther); },
     .when = Moment::kAfterMove,
     .after = {{"d/x", kOther}, kKeptStays}},
    // The kept file gone and the old name taken: the file cannot go back, so it stays aside.
    {.name = "NameTakenAndKeptRemovedAfterTheMove",
     .build = EqualCopies,
     .change =
         [](TempTree& t) {
           t.File("d/x", kOther);
           t.Remove("k/x");
         },
     .when = Moment::kAfterMove,
     .expected = ActOutcome::kLeftAside,
     .after = {{"d/x", kOther}}},
};

// Failures name the case rather than dump its bytes.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

class RemoveDuplicateTest : public ::testing::TestWithParam<Case> {};

TEST_P(RemoveDuplicateTest, DeletesOnlyTheComparedFileWhileAnEqualCopyStays) {
  const Case& c = GetParam();
  TempTree tree;
  c.build(tree);
  bool changed = false;
  auto changeAt = [&](Moment now) {
    if (c.change && c.when == now && !changed) {
      changed = true;
      c.change(tree);
    }
  };
  changeAt(Moment::kBefore);
  ScanProgress progress;
  progress.checkpoint = [&] { changeAt(Moment::kDuringCompare); };
  const GuardHook hook = [&](GuardStep step) {
    if (step == GuardStep::kCompared) {
      changeAt(Moment::kAfterCompare);
    } else if (step == GuardStep::kMovedAside) {
      changeAt(Moment::kAfterMove);
    }
  };

  EXPECT_EQ(RemoveDuplicate(tree.Path(c.doomed), tree.Path(c.kept), &progress, hook), c.expected)
      << NotDeletedReason(c.expected);
  EXPECT_EQ(changed, static_cast<bool>(c.change)) << "the change was never made";
  for (const Expected& e : c.after) {
    EXPECT_TRUE(Exists(tree.Path(e.rel))) << e.rel;
    EXPECT_TRUE(ContentOf(tree.Path(e.rel)) == e.content) << e.rel << " holds other bytes";
  }
  for (const std::string& rel : c.gone) {
    EXPECT_FALSE(Exists(tree.Path(rel))) << rel;
  }
  const auto aside = AsideNames(tree.Path("d"));
  EXPECT_EQ(aside.size(), c.expected == ActOutcome::kLeftAside ? 1U : 0U);
  if (c.expected == ActOutcome::kLeftAside && aside.size() == 1) {
    EXPECT_EQ(aside[0].substr(aside[0].size() - 2), "-x");
    EXPECT_TRUE(ContentOf(tree.Path("d/" + aside[0])) == kBytes);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RemoveDuplicateTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A stop during the comparison: nothing is moved or deleted, and the progress adds up.
TEST(RemoveDuplicateProgress, StopDuringTheComparisonDeletesNothing) {
  TempTree tree;
  const std::string bytes = Pattern(4 * kChunk);
  tree.File("d/x", bytes);
  tree.File("k/x", bytes);
  ScanProgress progress;
  int reads = 0;
  progress.checkpoint = [&] {
    if (++reads == 3) {
      progress.RequestStop();
    }
  };
  EXPECT_EQ(RemoveDuplicate(tree.Path("d/x"), tree.Path("k/x"), &progress), ActOutcome::kCancelled);
  EXPECT_TRUE(ContentOf(tree.Path("d/x")) == bytes);
  EXPECT_TRUE(ContentOf(tree.Path("k/x")) == bytes);
  EXPECT_TRUE(AsideNames(tree.Path("d")).empty());
  EXPECT_EQ(progress.compareTotal.load(), 8 * static_cast<std::int64_t>(kChunk));
  EXPECT_EQ(progress.compareRead.load(), 4 * static_cast<std::int64_t>(kChunk));
  EXPECT_EQ(progress.compareRead.load() + progress.compareSkipped.load(),
            progress.compareTotal.load());
}

TEST(RemoveDuplicateProgress, ADeletionReadsBothFilesWhole) {
  TempTree tree;
  const std::string bytes = Pattern(2 * kChunk + 5);
  tree.File("d/x", bytes);
  tree.File("k/x", bytes);
  ScanProgress progress;
  EXPECT_EQ(RemoveDuplicate(tree.Path("d/x"), tree.Path("k/x"), &progress), ActOutcome::kDone);
  EXPECT_EQ(progress.compareTotal.load(), 2 * static_cast<std::int64_t>(bytes.size()));
  EXPECT_EQ(progress.compareRead.load(), progress.compareTotal.load());
}

// A very long name still gets an aside name within the file system's limit, and the moved file
// is found again by its token and the start of its name.
TEST(RemoveDuplicateNames, LongestNameIsMovedAsideAndDeleted) {
  TempTree tree;
  std::string name;
  while (name.size() < 253) {
    name += "ä";  // two bytes each: the cut must not split one
  }
  name += "x";
  tree.File("d/" + name, kBytes);
  tree.File("k/x", kBytes);
  std::vector<std::string> seen;
  const GuardHook hook = [&](GuardStep step) {
    if (step == GuardStep::kMovedAside) {
      seen = AsideNames(tree.Path("d"));
    }
  };
  EXPECT_EQ(RemoveDuplicate(tree.Path("d/" + name), tree.Path("k/x"), nullptr, hook),
            ActOutcome::kDone);
  ASSERT_EQ(seen.size(), 1U);
  EXPECT_LE(seen[0].size(), 255U);
  const std::string kept = seen[0].substr(19);  // ".quorvane-", eight hex digits, "-"
  EXPECT_EQ(name.compare(0, kept.size(), kept), 0) << seen[0];
  EXPECT_EQ(kept.size() % 2, 0U) << "a character was cut in two";
  EXPECT_FALSE(Exists(tree.Path("d/" + name)));
}

// The process dies right after the move: the file stays under its aside name, whole. The next
// scan lists it and pairs it with its copy, a deletion of another pair in that folder leaves it
// alone, and it can then be deleted under the same check.
TEST(RemoveDuplicateCrash, FileMovedAsideByADeadProcessIsFoundAndKept) {
  TempTree tree;
  tree.File("d/x", kBytes);
  tree.File("d/other", kOther);
  tree.File("d/other-copy", kOther);
  tree.File("k/x", kBytes);
  const pid_t child = ::fork();
  if (child == 0) {
    RemoveDuplicate(tree.Path("d/x"), tree.Path("k/x"), nullptr, [](GuardStep step) {
      if (step == GuardStep::kMovedAside) {
        ::_exit(0);
      }
    });
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the check never moved the file";
  const auto left = AsideNames(tree.Path("d"));
  ASSERT_EQ(left.size(), 1U);
  const std::string aside = tree.Path("d/" + left[0]);
  EXPECT_TRUE(ContentOf(aside) == kBytes);
  EXPECT_FALSE(Exists(tree.Path("d/x")));

  EXPECT_EQ(RemoveDuplicate(tree.Path("d/other-copy"), tree.Path("d/other")), ActOutcome::kDone);
  EXPECT_TRUE(ContentOf(aside) == kBytes);

  ScanProgress progress;
  const SearchResult search = Search({tree.path()}, progress);
  const FileCatalogue& catalogue = search.catalogue;
  const PairList& pairs = search.pairs;
  ASSERT_EQ(pairs.size(), 1);
  const std::string first = FullPath(catalogue[pairs[0].firstPos]);
  const std::string second = FullPath(catalogue[pairs[0].secondPos]);
  EXPECT_TRUE((first == aside && second == tree.Path("k/x")) ||
              (second == aside && first == tree.Path("k/x")))
      << first << " and " << second;

  EXPECT_EQ(RemoveDuplicate(aside, tree.Path("k/x")), ActOutcome::kDone);
  EXPECT_TRUE(AsideNames(tree.Path("d")).empty());
  EXPECT_TRUE(ContentOf(tree.Path("k/x")) == kBytes);
}

// Two checks on one pair the other way round (two windows, or the window and a script), in
// every order their steps can interleave: at most one of them deletes, the other file stays.
TEST(RemoveDuplicateRaces, TwoChecksTheOtherWayRoundInEveryOrderKeepOneCopy) {
  constexpr int kSteps = 4;  // to kCompared, kMovedAside, kChecked or kPuttingBack, the end
  int schedules = 0, oneDeleted = 0, bothRefused = 0;
  for (unsigned order = 0; order < (1U << (2 * kSteps)); ++order) {
    if (__builtin_popcount(order) != kSteps) {
      continue;
    }
    ++schedules;
    TempTree tree;
    tree.File("p/x", kBytes);
    tree.File("p/y", kBytes);
    ActResult outcomeA, outcomeB;
    {
      testing::SteppedAction a(Ending::kRemove, tree.Path("p/x"), tree.Path("p/y"));
      testing::SteppedAction b(Ending::kRemove, tree.Path("p/y"), tree.Path("p/x"));
      for (int i = 0; i < 2 * kSteps; ++i) {
        ((order >> i) & 1U) != 0 ? a.Advance() : b.Advance();
      }
      outcomeA = a.Finish();
      outcomeB = b.Finish();
    }
    const bool x = Exists(tree.Path("p/x")), y = Exists(tree.Path("p/y"));
    ASSERT_TRUE(x || y) << "both copies lost in schedule " << order;
    EXPECT_FALSE(outcomeA == ActOutcome::kDone && outcomeB == ActOutcome::kDone);
    EXPECT_EQ(x, outcomeA != ActOutcome::kDone) << order;
    EXPECT_EQ(y, outcomeB != ActOutcome::kDone) << order;
    EXPECT_TRUE((x ? ContentOf(tree.Path("p/x")) : ContentOf(tree.Path("p/y"))) == kBytes);
    EXPECT_TRUE(AsideNames(tree.Path("p")).empty()) << order;
    oneDeleted += (outcomeA == ActOutcome::kDone || outcomeB == ActOutcome::kDone) ? 1 : 0;
    bothRefused += (outcomeA != ActOutcome::kDone && outcomeB != ActOutcome::kDone) ? 1 : 0;
  }
  EXPECT_EQ(schedules, 70);
  // Both kinds of ending occur, so the orders did interleave the steps.
  EXPECT_GT(oneDeleted, 0);
  EXPECT_GT(bothRefused, 0);
}

// The same two checks let loose at once, many times over, without any holding.
TEST(RemoveDuplicateRaces, TwoChecksAtOnceNeverDeleteBoth) {
  const std::string bytes = Pattern(64 * 1024);
  for (int round = 0; round < 300; ++round) {
    TempTree tree;
    tree.File("x", bytes);
    tree.File("y", bytes);
    std::latch start(2);
    ActResult outcomeA, outcomeB;
    std::thread a([&] {
      start.arrive_and_wait();
      outcomeA = RemoveDuplicate(tree.Path("x"), tree.Path("y"));
    });
    start.arrive_and_wait();
    outcomeB = RemoveDuplicate(tree.Path("y"), tree.Path("x"));
    a.join();
    const bool x = Exists(tree.Path("x")), y = Exists(tree.Path("y"));
    ASSERT_TRUE(x || y) << "both copies lost in round " << round;
    ASSERT_FALSE(outcomeA == ActOutcome::kDone && outcomeB == ActOutcome::kDone);
    ASSERT_TRUE(AsideNames(tree.path()).empty());
  }
}

// A new version renamed over the path to delete at every point of a comparison of several reads,
// and after it: the new version always stays.
TEST(RemoveDuplicateRaces, NewVersionRenamedOverTheDoomedPathIsNeverDeleted) {
  const std::string bytes = Pattern(4 * kChunk);
  const std::string newer = testing::Flipped(bytes, 0);
  // Points 0 to 3 are the reads, 4 the end of the comparison, 5 the last look for a stop, 6 the
  // move.
  for (int at = 0; at < 7; ++at) {
    for (const std::string& version : {bytes, newer}) {
      TempTree tree;
      tree.File("d/x", bytes);
      tree.File("k/x", bytes);
      int point = 0;
      auto maybeSave = [&] {
        if (point++ == at) {
          Replace(tree, "d/x", version);
        }
      };
      ScanProgress progress;
      progress.checkpoint = maybeSave;
      const ActResult outcome =
          RemoveDuplicate(tree.Path("d/x"), tree.Path("k/x"), &progress, [&](GuardStep step) {
            if (step == GuardStep::kCompared || step == GuardStep::kMovedAside) {
              maybeSave();
            }
          });
      EXPECT_EQ(outcome, at == 6 ? ActOutcome::kDone : ActOutcome::kDoomedReplaced) << "at " << at;
      EXPECT_TRUE(ContentOf(tree.Path("d/x")) == version) << "new version lost at " << at;
      EXPECT_TRUE(ContentOf(tree.Path("k/x")) == bytes);
      EXPECT_TRUE(AsideNames(tree.Path("d")).empty());
    }
  }
}

// The same, by a second thread saving over and over while checks run.
TEST(RemoveDuplicateRaces, NewVersionsSavedWhileChecksRunAreNeverDeleted) {
  const std::string bytes = Pattern(64 * 1024);
  const std::string newer = testing::Flipped(bytes, 100);
  for (int round = 0; round < 200; ++round) {
    TempTree tree;
    tree.File("d/x", bytes);
    tree.File("k/x", bytes);
    tree.File("d/x.new", newer);
    std::latch start(2);
    std::thread saver([&] {
      start.arrive_and_wait();
      ::rename(tree.Path("d/x.new").c_str(), tree.Path("d/x").c_str());
    });
    start.arrive_and_wait();
    RemoveDuplicate(tree.Path("d/x"), tree.Path("k/x"));
    saver.join();
    ASSERT_TRUE(ContentOf(tree.Path("d/x")) == newer) << "new version lost in round " << round;
    ASSERT_TRUE(ContentOf(tree.Path("k/x")) == bytes);
  }
}

// The kept file removed at every point of the comparison and up to the last check: the file to
// delete always stays.
TEST(RemoveDuplicateRaces, KeptFileRemovedDuringTheCheckLeavesTheOtherCopy) {
  const std::string bytes = Pattern(4 * kChunk);
  for (int at = 0; at < 7; ++at) {  // the points of the test above
    TempTree tree;
    tree.File("d/x", bytes);
    tree.File("k/x", bytes);
    int point = 0;
    auto maybeRemove = [&] {
      if (point++ == at) {
        tree.Remove("k/x");
      }
    };
    ScanProgress progress;
    progress.checkpoint = maybeRemove;
    const ActResult outcome =
        RemoveDuplicate(tree.Path("d/x"), tree.Path("k/x"), &progress, [&](GuardStep step) {
          if (step == GuardStep::kCompared || step == GuardStep::kMovedAside) {
            maybeRemove();
          }
        });
    EXPECT_EQ(outcome, ActOutcome::kKeptGone) << "at " << at;
    EXPECT_TRUE(ContentOf(tree.Path("d/x")) == bytes) << "no copy left at " << at;
    EXPECT_TRUE(AsideNames(tree.Path("d")).empty());
  }
}

// German reasons for what the file system refuses, as the user reads them.
TEST(RemoveDuplicateReasons, ReadOnlyFolderSaysNoPermission) {
  TempTree tree;
  const std::string doomed = tree.File("locked/x", kBytes);
  const std::string kept = tree.File("k/x", kBytes);
  ASSERT_EQ(::chmod(tree.path().c_str(), 0755), 0);
  tree.Chmod("locked", 0555);
  const auto reason =
      AsUnprivilegedText([&] { return NotDeletedReason(RemoveDuplicate(doomed, kept)); });
  ASSERT_TRUE(reason.has_value()) << "could not give up root";
  EXPECT_EQ(*reason, "Keine Berechtigung");
  EXPECT_TRUE(ContentOf(doomed) == kBytes);
  EXPECT_TRUE(AsideNames(tree.Path("locked")).empty());
}

TEST(RemoveDuplicateReasons, VanishedFilesSayWhichOne) {
  TempTree tree;
  tree.File("k/x", kBytes);
  EXPECT_EQ(NotDeletedReason(RemoveDuplicate(tree.Path("d/x"), tree.Path("k/x"))),
            "Die zu löschende Datei ist nicht mehr vorhanden.");
  EXPECT_EQ(NotDeletedReason(RemoveDuplicate(tree.Path("k/x"), tree.Path("d/x"))),
            "Die Datei, die bleiben soll, ist nicht mehr vorhanden.");
}

TEST(RemoveDuplicateReasons, TooManyOpenFiles) {
  TempTree tree;
  const std::string doomed = tree.File("d/x", kBytes);
  const std::string kept = tree.File("k/x", kBytes);
  const std::optional<std::string> reason = InChildText([&] {
    // Room for exactly one more descriptor: the folder opens, the file in it does not.
    const int probe = ::open("/dev/null", O_RDONLY);
    ::close(probe);
    const rlimit limit{static_cast<rlim_t>(probe + 1), static_cast<rlim_t>(probe + 1)};
    ::setrlimit(RLIMIT_NOFILE, &limit);
    return NotDeletedReason(RemoveDuplicate(doomed, kept));
  });
  ASSERT_TRUE(reason);
  EXPECT_EQ(*reason, "Zu viele offene Dateien");
  EXPECT_TRUE(ContentOf(doomed) == kBytes);
}

TEST(RemoveDuplicateReasons, EveryRefusalHasItsOwnGermanText) {
  const std::vector<std::pair<ActResult, std::string>> texts = {
      {ActOutcome::kFilesDiffer, "Die beiden Dateien sind nicht mehr gleich."},
      {ActOutcome::kDoomedGone, "Die zu löschende Datei ist nicht mehr vorhanden."},
      {ActOutcome::kDoomedReplaced,
       "Die zu löschende Datei wurde inzwischen durch eine andere ersetzt."},
      {ActOutcome::kDoomedNotAFile, "Die zu löschende Datei ist keine gewöhnliche Datei."},
      {ActOutcome::kKeptGone, "Die Datei, die bleiben soll, ist nicht mehr vorhanden."},
      {ActOutcome::kKeptReplaced,
       "Die Datei, die bleiben soll, wurde inzwischen durch eine andere ersetzt."},
      {ActOutcome::kKeptNotAFile, "Die Datei, die bleiben soll, ist keine gewöhnliche Datei."},
      {ActOutcome::kSameFile, "Beide Pfade führen zu derselben Datei."},
      {ActOutcome::kLeftAside,
       "Ihr Name ist inzwischen vergeben; sie liegt jetzt im selben Ordner unter einem Namen, der "
       "mit „.quorvane-“ beginnt."},
      {ActResult(ActOutcome::kSystemError, EACCES), "Keine Berechtigung"},
      {ActResult(ActOutcome::kSystemError, EROFS), "Schreibgeschütztes Dateisystem"},
      {ActResult(ActOutcome::kSystemError, ENOENT), "Datei oder Ordner nicht vorhanden"},
      {ActResult(ActOutcome::kSystemError, EBUSY), "Datei oder Ordner wird gerade benutzt"},
      {ActResult(ActOutcome::kSystemError, EMFILE), "Zu viele offene Dateien"},
      {ActResult(ActOutcome::kSystemError, EXDEV), "Systemfehler EXDEV"},
      {ActOutcome::kCancelled, "Abgebrochen"},
  };
  for (const auto& [outcome, text] : texts) {
    EXPECT_EQ(NotDeletedReason(outcome), text) << static_cast<int>(outcome.outcome);
  }
}

#define SKIP_UNLESS_MOUNTED(call)                                                      \
  do {                                                                                 \
    if (const int mountError = (call); mountError != 0) {                              \
      GTEST_SKIP() << "cannot mount here (needs root): " << std::strerror(mountError); \
    }                                                                                  \
  } while (false)

TEST(RemoveDuplicateReasons, ReadOnlyFileSystem) {
  TempTree tree;
  tree.File("d/x", kBytes);
  tree.File("k/x", kBytes);
  tree.Folder("ro");
  Mounts mounts;
  SKIP_UNLESS_MOUNTED(mounts.Mount(tree.Path("d"), tree.Path("ro"), nullptr, MS_BIND));
  ASSERT_EQ(
      ::mount(nullptr, tree.Path("ro").c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr),
      0);
  EXPECT_EQ(NotDeletedReason(RemoveDuplicate(tree.Path("ro/x"), tree.Path("k/x"))),
            "Schreibgeschütztes Dateisystem");
  EXPECT_TRUE(ContentOf(tree.Path("d/x")) == kBytes);
}

// A file mounted over the entry to delete cannot be renamed: the folder entry is busy.
TEST(RemoveDuplicateReasons, MountPointIsBusy) {
  TempTree tree;
  tree.File("d/x", kBytes);
  tree.File("k/x", kBytes);
  tree.File("other", kBytes);
  Mounts mounts;
  SKIP_UNLESS_MOUNTED(mounts.Mount(tree.Path("other"), tree.Path("d/x"), nullptr, MS_BIND));
  EXPECT_EQ(NotDeletedReason(RemoveDuplicate(tree.Path("d/x"), tree.Path("k/x"))),
            "Datei oder Ordner wird gerade benutzt");
  EXPECT_TRUE(ContentOf(tree.Path("other")) == kBytes);
}

// One file shown under two paths by the kernel: a pair only in appearance. Whichever name is
// given to delete, the file stays.
TEST(RemoveDuplicateAliases, BindMountShowsOneFileTwice) {
  TempTree tree;
  tree.File("a/x", kBytes);
  tree.Folder("b");
  Mounts mounts;
  SKIP_UNLESS_MOUNTED(mounts.Mount(tree.Path("a"), tree.Path("b"), nullptr, MS_BIND));
  EXPECT_EQ(RemoveDuplicate(tree.Path("a/x"), tree.Path("b/x")), ActOutcome::kSameFile);
  EXPECT_EQ(RemoveDuplicate(tree.Path("b/x"), tree.Path("a/x")), ActOutcome::kSameFile);
  EXPECT_TRUE(ContentOf(tree.Path("a/x")) == kBytes);
}

// An overlay shows its lower folder's files under another device number. Its merged view keeps
// showing a lower file that was renamed away; the trial link shows that the two are one file.
TEST(RemoveDuplicateAliases, OverlayShowsTheLowerFileUnderAnotherDevice) {
  TempTree tree;
  tree.File("lower/x", kBytes);
  for (const char* folder : {"upper", "work", "merged"}) {
    tree.Folder(folder);
  }
  Mounts mounts;
  SKIP_UNLESS_MOUNTED(mounts.Mount("overlay", tree.Path("merged"), "overlay", 0,
                                   "lowerdir=" + tree.Path("lower") + ",upperdir=" +
                                       tree.Path("upper") + ",workdir=" + tree.Path("work")));
  struct stat lower {
  }, merged{};
  ASSERT_EQ(::stat(tree.Path("lower/x").c_str(), &lower), 0);
  ASSERT_EQ(::stat(tree.Path("merged/x").c_str(), &merged), 0);
  ASSERT_NE(lower.st_dev, merged.st_dev) << "the overlay shows the file as itself";

  EXPECT_EQ(RemoveDuplicate(tree.Path("lower/x"), tree.Path("merged/x")), ActOutcome::kSameFile);
  EXPECT_TRUE(ContentOf(tree.Path("lower/x")) == kBytes);
  EXPECT_TRUE(ContentOf(tree.Path("merged/x")) == kBytes);
  EXPECT_TRUE(AsideNames(tree.Path("lower")).empty());

  // The other way round the overlay copies the file up before it renames it; whatever the
  // answer, the lower file stays.
  RemoveDuplicate(tree.Path("merged/x"), tree.Path("lower/x"));
  EXPECT_TRUE(ContentOf(tree.Path("lower/x")) == kBytes);
}

// A FUSE mirror (bindfs) of a folder: every file under a device of its own, and attributes the
// kernel caches for files nothing has read through the mirror.
TEST(RemoveDuplicateAliases, BindfsMirrorShowsOneFileTwice) {
  if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0) {
    GTEST_SKIP() << "a FUSE mount needs root and /dev/fuse";
  }
  if (::system("command -v bindfs >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "bindfs is not installed";
  }
  TempTree tree;
  tree.File("orig/x", kBytes);
  tree.File("orig/y", kBytes);
  tree.Folder("mirror");
  const std::string command = "bindfs '" + tree.Path("orig") + "' '" + tree.Path("mirror") + "'";
  ASSERT_EQ(::system(command.c_str()), 0) << command;
  Mounts mounts;
  mounts.Adopt(tree.Path("mirror"));
  struct stat orig {
  }, mirror{};
  ASSERT_EQ(::stat(tree.Path("orig/x").c_str(), &orig), 0);
  ASSERT_EQ(::stat(tree.Path("mirror/x").c_str(), &mirror), 0);
  ASSERT_NE(orig.st_dev, mirror.st_dev);

  EXPECT_EQ(RemoveDuplicate(tree.Path("orig/x"), tree.Path("mirror/x")), ActOutcome::kKeptGone);
  EXPECT_EQ(RemoveDuplicate(tree.Path("mirror/x"), tree.Path("orig/x")), ActOutcome::kKeptGone);
  EXPECT_TRUE(ContentOf(tree.Path("orig/x")) == kBytes);
  // A real second copy seen through the mirror may go.
  EXPECT_EQ(RemoveDuplicate(tree.Path("mirror/y"), tree.Path("orig/x")), ActOutcome::kDone);
  EXPECT_FALSE(Exists(tree.Path("orig/y")));
  EXPECT_TRUE(ContentOf(tree.Path("orig/x")) == kBytes);
  EXPECT_TRUE(AsideNames(tree.Path("orig")).empty());
}

}  // namespace
}  // namespace quorvane
