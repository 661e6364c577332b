// SPDX-License-Identifier: GPL-3.0-or-later
// A whole clean-up on a real photo folder with its backup inside it: planned, carried out into
// the trash through the guard, and undone; a file changed between the plan and the action stays;
// a stop in the middle leaves every file done or untouched.
#include "clean_up_run.h"

#include <stdio.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "desktop_trash.h"
#include "test_tree.h"

namespace quorvane {
namespace {

using testing::ContentOf;
using testing::EntriesIn;
using testing::Exists;
using testing::HomeTrash;
using testing::Pattern;
using testing::TempTree;

// Each test builds the photo folder afresh and plans with the rule that keeps nothing in
// Bilder/Sicherung. It then hands the same groups and plan to CarryOutPlan and compares the disk
// and the trash with the result it returns. The groups are looked at before any test changes a
// file, so a later change on disk is news to the plan and has to be caught while it is carried
// out. Stops and saves are injected through the progress checkpoint, which counts its calls and
// acts at a chosen one.
constexpr int kPhotos = 30;

// Bilder/2019/IMG_N.JPG and, for each, a copy in Bilder/Sicherung (found first, some renamed
// "… (1).JPG"); one photo more without a copy.
struct PhotoFolder {
  // The three vectors run in step: index i is IMG_i in each of them, and the tests rely on that
  // when they compare a copy with its original or an outcome with its photo.
  std::vector<std::string> originals;
  std::vector<std::string> copies;
  std::vector<PlanGroupFiles> groups;

  explicit PhotoFolder(TempTree& t) {
    for (int i = 0; i < kPhotos; ++i) {
      // Size and seed both change with i, from 2000 bytes for photo 0 to 2000 + 29 * 37 = 3073 for
      // photo 29, so only a photo and its own copy match.
      const std::string bytes =
          Pattern(2000 + static_cast<std::size_t>(i) * 37, static_cast<std::uint32_t>(i + 1));
      const std::string name = "IMG_" + std::to_string(i);
      copies.push_back(
          t.File("Bilder/Sicherung/2019/" + name + (i % 3 == 0 ? " (1).JPG" : ".JPG"), bytes));
      originals.push_back(t.File("Bilder/2019/" + name + ".JPG", bytes));
      // The copy is file 0 and the original file 1, so the rule "first" would keep the backup; the
      // tests need the folder rule to choose the original.
      groups.push_back(LookAtGroup({copies.back(), originals.back()}, bytes.size()));
    }
    t.File("Bilder/2019/alone.JPG", "no copy");
  }

  static PlanGroupFiles LookAtGroup(const std::vector<std::string>& paths, std::size_t size) {
    PlanGroupFiles group;
    group.size = static_cast<std::int64_t>(size);
    for (const std::string& path : paths) {
      group.files.push_back(LookAtFile(path));
    }
    return group;
  }
};

TEST(CleanUpRun, TheBackupGoesIntoTheTrashAndComesBack) {
  const HomeTrash home;
  TempTree t;
  PhotoFolder photos(t);
  std::vector<std::string> bytes;
  for (const std::string& copy : photos.copies) {
    bytes.push_back(ContentOf(copy));
  }
  const std::vector<PlanGroup> plan =
      PlanCleanUp(photos.groups, *ParseKeepRule("not-in:" + t.Path("Bilder/Sicherung")));
  const PlanTotals totals = TotalsOf(plan);
  EXPECT_EQ(totals.files, kPhotos);
  // A file changed between the plan and the action: the guard refuses it, and it stays.
  const std::string changed = photos.copies[4];
  // This has to come after PlanCleanUp, which still lists the copy as to go. 4 is no multiple of
  // 3, so the copy's name has no " (1)" and this path is photos.copies[4].
  t.File("Bilder/Sicherung/2019/IMG_4.JPG", testing::Flipped(bytes[4], 10));

  CleanUpCounts counts;
  const CleanUpResult result = CarryOutPlan(photos.groups, plan, Ending::kTrash, nullptr, &counts);
  EXPECT_FALSE(result.stopped);
  EXPECT_EQ(result.filesDone, kPhotos - 1);
  EXPECT_EQ(counts.filesDone.load(), kPhotos - 1);
  EXPECT_EQ(counts.filesRefused.load(), 1);
  // Photo 4 has 2000 + 4 * 37 = 2148 bytes, which the plan counted but the run must not report as
  // freed.
  EXPECT_EQ(result.bytesFreed, totals.bytes - static_cast<std::int64_t>(bytes[4].size()));
  EXPECT_EQ(counts.bytesDone.load(), result.bytesFreed);
  ASSERT_EQ(result.outcomes.size(), static_cast<std::size_t>(kPhotos));
  // Each group has one file that goes, so an outcome's index is also its photo's index.
  EXPECT_EQ(result.outcomes[4].outcome, ActOutcome::kFilesDiffer);
  EXPECT_TRUE(ContentOf(changed) == testing::Flipped(bytes[4], 10)) << "the changed file went";
  EXPECT_EQ(EntriesIn(home.Folder() + "/files"), static_cast<std::size_t>(kPhotos - 1));
  for (std::size_t i = 0; i < photos.originals.size(); ++i) {
    EXPECT_TRUE(ContentOf(photos.originals[i]) == bytes[i]) << "an original changed";
    EXPECT_EQ(Exists(photos.copies[i]), i == 4);
  }

  const std::vector<UndoAnswer> answers = UndoCleanUp(result);
  for (const UndoAnswer& answer : answers) {
    EXPECT_EQ(answer.outcome, UndoOutcome::kDone) << UndoReason(answer);
  }
  for (std::size_t i = 0; i < photos.copies.size(); ++i) {
    if (i != 4) {
      EXPECT_TRUE(ContentOf(photos.copies[i]) == bytes[i]) << "not back byte for byte";
    }
  }
  EXPECT_EQ(EntriesIn(home.Folder() + "/files"), 0U);
  // An undo has to clear the info entry as well as the file, or the trash would list something it
  // no longer holds.
  EXPECT_EQ(EntriesIn(home.Folder() + "/info"), 0U);
}

TEST(CleanUpRun, AStopInTheMiddleLeavesEveryFileDoneOrUntouched) {
  for (const Ending ending : {Ending::kTrash, Ending::kRemove, Ending::kHardLink}) {
    for (const int stopAfter : {1, 7, 20}) {
      SCOPED_TRACE(NotDoneHeadline(ending) + " stop after " + std::to_string(stopAfter));
      const HomeTrash home;
      TempTree t;
      PhotoFolder photos(t);
      const std::vector<PlanGroup> plan =
          PlanCleanUp(photos.groups, *ParseKeepRule("not-in:" + t.Path("Bilder/Sicherung")));
      ScanProgress progress;
      int checks = 0;
      progress.checkpoint = [&] {
        // The equality makes the request once, at exactly the chosen check.
        if (++checks == stopAfter) {
          progress.RequestStop();
        }
      };
      const CleanUpResult result = CarryOutPlan(photos.groups, plan, ending, &progress);
      EXPECT_TRUE(result.stopped);
      EXPECT_LT(result.filesDone, kPhotos);
      // A stop at the very first check may come before any file is done, so progress is only
      // demanded of the later stops.
      if (stopAfter > 1) {
        EXPECT_GT(result.filesDone, 0) << "stopped before the first file";
      }
      std::int64_t done = 0;
      for (std::size_t i = 0; i < photos.copies.size(); ++i) {
        const bool there = Exists(photos.copies[i]);
        // hard_link_count throws for a missing path, so the existence test has to come first. A
        // count of 1 tells an untouched copy from one already linked to its original.
        const bool untouched = there && std::filesystem::hard_link_count(photos.copies[i]) == 1 &&
                               ContentOf(photos.copies[i]) == ContentOf(photos.originals[i]);
        const bool linked = there && ending == Ending::kHardLink &&
                            std::filesystem::equivalent(photos.copies[i], photos.originals[i]);
        // A file counts as done when it is gone (trash or remove) or shares its original's inode
        // (hard link); the sum must equal what the result reports.
        done += (!there || linked) ? 1 : 0;
        EXPECT_TRUE(!there || untouched || linked) << photos.copies[i];
        EXPECT_TRUE(Exists(photos.originals[i]));
      }
      EXPECT_EQ(done, result.filesDone);
      for (const auto& entry :
           std::filesystem::directory_iterator(t.Path("Bilder/Sicherung/2019"))) {
        // rfind from position 0 finds only a prefix, so this fails on a leftover aside name that
        // begins with ".quorvane-".
        EXPECT_EQ(entry.path().filename().string().rfind(".quorvane-", 0), std::string::npos);
      }
    }
  }
}

// A save over the kept twins, or over the copies, while the clean-up runs (at a check inside a
// comparison): nothing saved is lost, and every photo's bytes are still somewhere, at its place
// or in the trash.
TEST(CleanUpRun, SavesDuringTheCleanUpNeverLoseTheLastCopy) {
  for (const bool overTwins : {true, false}) {
    for (const int at : {2, 5, 11}) {
      SCOPED_TRACE(std::string(overTwins ? "twins" : "copies") + " saved at check " +
                   std::to_string(at));
      const HomeTrash home;
      TempTree t;
      PhotoFolder photos(t);
      const std::vector<PlanGroup> plan =
          PlanCleanUp(photos.groups, *ParseKeepRule("not-in:" + t.Path("Bilder/Sicherung")));
      std::vector<std::string> bytes;
      for (const std::string& original : photos.originals) {
        // Read before the run, because the checkpoint replaces one side of every pair and these
        // bytes are what must survive.
        bytes.push_back(ContentOf(original));
      }
      const std::vector<std::string>& saved = overTwins ? photos.originals : photos.copies;
      ScanProgress progress;
      int checks = 0;
      progress.checkpoint = [&] {
        // All 30 saves happen inside this one check; the other calls do nothing.
        if (++checks != at) {
          return;
        }
        for (std::size_t i = 0; i < saved.size(); ++i) {
          // Written beside, renamed over, as editors save.
          const std::string rel = saved[i].substr(t.path().size() + 1);
          t.File(rel + ".new", testing::Flipped(bytes[i], 3));
          // The rename puts a new file at the old path, and also brings back a path whose copy has
          // already gone into the trash.
          ASSERT_EQ(::rename(t.Path(rel + ".new").c_str(), saved[i].c_str()), 0);
        }
      };
      const CleanUpResult result = CarryOutPlan(photos.groups, plan, Ending::kTrash, &progress);
      EXPECT_LT(result.filesDone, kPhotos);
      std::size_t inTrash = 0;
      for (std::size_t i = 0; i < saved.size(); ++i) {
        EXPECT_TRUE(ContentOf(saved[i]) == testing::Flipped(bytes[i], 3)) << "a save was lost";
        // The side that was not saved over is the one that may still hold the old bytes at its
        // place.
        const std::string other = overTwins ? photos.copies[i] : photos.originals[i];
        // The trashed file is looked up by the copy's base name, which is unique among the photos.
        const std::string trashed =
            home.Folder() + "/files/" + photos.copies[i].substr(photos.copies[i].rfind('/') + 1);
        const bool kept = Exists(other) && ContentOf(other) == bytes[i];
        const bool trashedWhole = Exists(trashed) && ContentOf(trashed) == bytes[i];
        inTrash += Exists(trashed) ? 1 : 0;
        EXPECT_TRUE(kept || trashedWhole) << "the photo's bytes are gone: " << photos.copies[i];
      }
      // Whatever lies in the trash must have been reported as done, and the other way round.
      EXPECT_EQ(inTrash, static_cast<std::size_t>(result.filesDone));
    }
  }
}

}  // namespace
}  // namespace quorvane
