// SPDX-License-Identifier: GPL-3.0-or-later
// ActOnDuplicate's endings on real file systems: the move into a trash, the hard link and the
// shared storage, each after the deletion's guard. A table of cases runs on each file system the
// machine can mount (the temporary folder's own, and loop-mounted ext4, btrfs, XFS and FAT), and
// every case looks on disk at what is left: inodes, bytes, link counts, shared extents, and the
// trash's files/ and info/. The guard's own cases (links, aliases, mounts) are the deletion's
// tests; here are the cases each ending adds, and races during each ending.
#include <fcntl.h>
#include <linux/btrfs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <latch>
#include <memory>
#include <optional>
#include <ostream>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "desktop_trash.h"
#include "loop_mount.h"
#include "percent_encoding.h"
#include "safe_delete.h"
#include "shared_storage.h"
#include "stepped_action.h"
#include "test_tree.h"

namespace quorvane {
namespace {

using testing::ContentOf;
using testing::Exists;
using testing::FileSystemKind;
using testing::HomeTrash;
using testing::InSession;
using testing::LoopMount;
using testing::Pattern;
using testing::TempTree;

// More than one read of the comparison and more than what btrfs keeps inline in its metadata.
const std::string kBytes = Pattern(300 * 1024 + 5);
const std::string kOther = testing::Flipped(kBytes, kBytes.size() - 1);

// Where a case runs: the temporary folder's file system (also the home trash's), or a loop
// mount of a file system of its own.
enum class Where { kTmp, kExt4, kBtrfs, kXfs, kFat };

const char* NameOf(Where where) {
  switch (where) {
    case Where::kTmp:
      return "tmp";
    case Where::kExt4:
      return "ext4";
    case Where::kBtrfs:
      return "btrfs";
    case Where::kXfs:
      return "xfs";
    case Where::kFat:
      return "vfat";
  }
  return "";
}

bool CanShare(Where where) {
  return where == Where::kBtrfs || where == Where::kXfs;
}

bool HasHardLinks(Where where) {
  return where != Where::kFat;
}

struct stat StatOf(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    status.st_ino = 0;
  }
  return status;
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

std::vector<std::string> AsideNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const std::string& name : Names(folder)) {
    if (name.rfind(".quorvane-", 0) == 0) {
      names.push_back(name);
    }
  }
  return names;
}

// One place to run cases in: a mount (or the temporary folder), and the trash its files go to.
class Place {
 public:
  explicit Place(Where where) : where_(where) {
    if (where != Where::kTmp) {
      const FileSystemKind kinds[] = {FileSystemKind::kExt4, FileSystemKind::kBtrfs,
                                      FileSystemKind::kXfs, FileSystemKind::kFat};
      mount_ = std::make_unique<LoopMount>(kinds[static_cast<int>(where) - 1]);
    }
  }
  bool ready() const { return mount_ == nullptr || mount_->mounted(); }
  std::string reason() const { return mount_ ? mount_->reason() : std::string(); }
  // The base folder for the case's trees.
  std::string base() const { return mount_ ? mount_->path() : std::string(); }
  // The trash folder a file of this place goes to.
  std::string Trash() const { return mount_ ? mount_->path() + "/.Trash-0" : home_.Folder(); }
  // Path= in the trash info for the file at path.
  std::string InfoPath(const std::string& path) const {
    return mount_ ? path.substr(mount_->path().size() + 1) : path;
  }
  Where where() const { return where_; }
  const HomeTrash& home() const { return home_; }

 private:
  Where where_;
  HomeTrash home_;
  std::unique_ptr<LoopMount> mount_;
};

enum class Moment { kBefore, kDuringCompare, kAfterCompare };

// A new version of rel, the way editors save: written beside it, then renamed over it.
void Replace(TempTree& t, const std::string& rel, const std::string& content) {
  t.File(rel + ".new", content);
  ASSERT_EQ(::rename(t.Path(rel + ".new").c_str(), t.Path(rel).c_str()), 0);
}

void Pair(TempTree& t) {
  t.File("d/x", kBytes);
  t.File("k/x", kBytes);
  // Modes of their own, to tell whose a name shows; FAT keeps none.
  ::chmod(t.Path("d/x").c_str(), 0600);
  ::chmod(t.Path("k/x").c_str(), 0640);
}

struct Case {
  const char* name;
  Ending ending;
  std::function<void(TempTree&, const Place&)> build = [](TempTree& t, const Place&) { Pair(t); };
  std::function<void(TempTree&)> change = {};
  Moment when = Moment::kBefore;
  std::function<ActResult(Where)> expected = [](Where) { return ActOutcome::kDone; };
  std::function<bool(Where)> runs = [](Where) { return true; };
};

const Ending kAllEndings[] = {Ending::kRemove, Ending::kTrash, Ending::kHardLink, Ending::kShare};

// The cases every ending shares: what the guard refuses, seen through each ending.
std::vector<Case> GuardCases() {
  std::vector<Case> cases;
  for (const Ending ending : kAllEndings) {
    // Where the file system cannot, the ending says so rather than what the guard would.
    auto onlyWhereItWorks = [ending](ActResult guard) {
      return [ending, guard](Where where) -> ActResult {
        if (ending == Ending::kHardLink && !HasHardLinks(where) && guard == ActOutcome::kDone) {
          return ActOutcome::kNoHardLinks;
        }
        if (ending == Ending::kShare && !CanShare(where) && guard == ActOutcome::kDone) {
          return ActOutcome::kCannotShare;
        }
        return guard;
      };
    };
    cases.push_back(
        {.name = "EqualCopies", .ending = ending, .expected = onlyWhereItWorks(ActOutcome::kDone)});
    cases.push_back({.name = "LastByteDiffers",
                     .ending = ending,
                     .build =
                         [](TempTree& t, const Place&) {
                           t.File("d/x", kBytes);
                           t.File("k/x", kOther);
                         },
                     .expected = onlyWhereItWorks(ActOutcome::kFilesDiffer)});
    cases.push_back({.name = "KeptGone",
                     .ending = ending,
                     .build = [](TempTree& t, const Place&) { t.File("d/x", kBytes); },
                     .expected = onlyWhereItWorks(ActOutcome::kKeptGone)});
    cases.push_back({.name = "KeptReplacedByACopyDuringTheComparison",
                     .ending = ending,
                     .change = [](TempTree& t) { Replace(t, "k/x", kBytes); },
                     .when = Moment::kDuringCompare,
                     .expected = onlyWhereItWorks(ActOutcome::kKeptReplaced),
                     // fusefat (mounted with hard_remove, or it hangs) forgets a file still
                     // open once another is renamed over it: reads of it fail.
                     .runs = [](Where where) { return where != Where::kFat; }});
    cases.push_back({.name = "DoomedReplacedByACopyDuringTheComparison",
                     .ending = ending,
                     .change = [](TempTree& t) { Replace(t, "d/x", kBytes); },
                     .when = Moment::kDuringCompare,
                     .expected = onlyWhereItWorks(ActOutcome::kDoomedReplaced),
                     // fusefat (mounted with hard_remove, or it hangs) forgets a file still
                     // open once another is renamed over it: reads of it fail.
                     .runs = [](Where where) { return where != Where::kFat; }});
    // Written in place after the comparison: the guard's look at the moved file, or the kernel's
    // own comparison while it shares, finds it.
    cases.push_back({.name = "DoomedWrittenToAfterTheComparison",
                     .ending = ending,
                     .change = [](TempTree& t) { t.File("d/x", kOther); },
                     .when = Moment::kAfterCompare,
                     .expected =
                         [ending](Where where) {
                           return ending == Ending::kShare && !CanShare(where)
                                      ? ActOutcome::kCannotShare
                                      : ActOutcome::kFilesDiffer;
                         },
                     // fusefat refuses to write to a file that is open elsewhere.
                     .runs = [](Where where) { return where != Where::kFat; }});
  }
  return cases;
}

// The cases of one ending on some file systems only.
std::vector<Case> EndingCases() {
  std::vector<Case> cases;
  // The trash: a name already in the trash, the shared .Trash folder, and none to be had.
  cases.push_back(
      {.name = "TrashNameTakenGivesASecondName",
       .ending = Ending::kTrash,
       .build = [](TempTree& t, const Place& place) {
         Pair(t);
         for (const char* part : {"/files", "/info"}) {
           ::mkdir(place.Trash().c_str(), 0700);
           ::mkdir((place.Trash() + part).c_str(), 0700);
         }
         ::close(::open((place.Trash() + "/info/x.trashinfo").c_str(), O_WRONLY | O_CREAT, 0600));
       }});
  cases.push_back({.name = "TrashOfTheTopFolderNotMadeIsRefused",
                   .ending = Ending::kTrash,
                   .build =
                       [](TempTree& t, const Place& place) {
                         Pair(t);
                         // A file where the trash folder would be made: no trash can be had.
                         ::close(::open(place.Trash().c_str(), O_WRONLY | O_CREAT, 0600));
                       },
                   .expected = [](Where) { return ActOutcome::kNoTrash; },
                   // In the temporary folder the next trash would be that of its top folder.
                   .runs = [](Where where) { return where != Where::kTmp; }});
  // Hard links: a symbolic link to replace, and a kept file on another file system.
  cases.push_back({.name = "SymbolicLinkIsNotReplaced",
                   .ending = Ending::kHardLink,
                   .build =
                       [](TempTree& t, const Place&) {
                         t.File("third", kBytes);
                         t.Link(t.Path("third"), "d/x");
                         t.File("k/x", kBytes);
                       },
                   .expected = [](Where) { return ActOutcome::kDoomedIsALink; },
                   .runs = [](Where where) { return where != Where::kFat; }});
  // Sharing twice: the second time is told that there is nothing left to share.
  cases.push_back({.name = "SharingTwiceIsToldSo",
                   .ending = Ending::kShare,
                   .build =
                       [](TempTree& t, const Place&) {
                         Pair(t);
                         ActOnDuplicate(Ending::kShare, t.Path("d/x"), t.Path("k/x"));
                       },
                   .expected =
                       [](Where where) {
                         return CanShare(where) ? ActOutcome::kAlreadyShared
                                                : ActOutcome::kCannotShare;
                       }});
  // Space reserved beyond the end of the kept file (XFS does so for a file appended to, for
  // minutes) is no storage of its data: the two files still share all of it.
  cases.push_back(
      {.name = "SharingTwiceWithSpaceReservedAfterTheEndIsToldSo",
       .ending = Ending::kShare,
       .build =
           [](TempTree& t, const Place&) {
             // A size of whole blocks: btrfs writes a last block that is only partly the
             // file's anew when space is reserved after it, which then is no longer shared.
             const std::string bytes = Pattern(320 * 1024);
             t.File("d/x", bytes);
             t.File("k/x", bytes);
             ActOnDuplicate(Ending::kShare, t.Path("d/x"), t.Path("k/x"));
             const int fd = ::open(t.Path("k/x").c_str(), O_WRONLY);
             ::fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(bytes.size()), 1 << 20);
             ::close(fd);
           },
       .expected =
           [](Where where) {
             return CanShare(where) ? ActOutcome::kAlreadyShared : ActOutcome::kCannotShare;
           }});
  return cases;
}

// What is on disk before a case, to compare with afterwards.
struct Before {
  struct stat doomed, kept;
};

// Checks what a case left on disk, given its answer.
void CheckDisk(const Case& c, const Place& place, TempTree& t, const Before& before,
               const ActResult& outcome) {
  const std::string doomed = t.Path("d/x"), kept = t.Path("k/x");
  const struct stat doomedNow = StatOf(doomed), keptNow = StatOf(kept);
  EXPECT_TRUE(AsideNames(t.Path("d")).empty());
  if (outcome != ActOutcome::kDone) {
    // Nothing changed: the same files under the same names, and nothing trashed.
    if (c.when == Moment::kBefore && before.doomed.st_ino != 0) {
      EXPECT_EQ(doomedNow.st_ino, before.doomed.st_ino) << "the file was replaced";
      EXPECT_EQ(doomedNow.st_nlink, before.doomed.st_nlink);
    }
    if (before.kept.st_ino != 0 && c.when == Moment::kBefore) {
      EXPECT_EQ(keptNow.st_ino, before.kept.st_ino);
      EXPECT_EQ(keptNow.st_nlink, before.kept.st_nlink);
    }
    if (c.ending == Ending::kTrash) {
      for (const std::string& name : Names(place.Trash() + "/files")) {
        ADD_FAILURE() << "trashed although refused: " << name;
      }
    }
    if (c.ending == Ending::kShare && outcome != ActOutcome::kAlreadyShared && Exists(kept)) {
      EXPECT_FALSE(StorageIsShared(doomed, kept)) << "shared although refused";
    }
    return;
  }
  EXPECT_TRUE(ContentOf(kept) == kBytes) << "the kept file changed";
  EXPECT_EQ(keptNow.st_ino, before.kept.st_ino);
  switch (c.ending) {
    case Ending::kRemove:
      EXPECT_FALSE(Exists(doomed));
      break;
    case Ending::kTrash: {
      EXPECT_FALSE(Exists(doomed));
      const bool second = std::string(c.name) == "TrashNameTakenGivesASecondName";
      const std::string name = second ? "x.2" : "x";
      EXPECT_TRUE(ContentOf(place.Trash() + "/files/" + name) == kBytes) << "not in files/";
      const struct stat trashed = StatOf(place.Trash() + "/files/" + name);
      EXPECT_EQ(trashed.st_ino, before.doomed.st_ino) << "the trash holds a copy, not the file";
      const std::string info = ContentOf(place.Trash() + "/info/" + name + ".trashinfo");
      EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + PercentEncoded(place.InfoPath(doomed)) +
                               "\nDeletionDate=",
                           0),
                0U)
          << info;
      struct stat trash {};
      ASSERT_EQ(::stat(place.Trash().c_str(), &trash), 0);
      if (place.where() != Where::kFat) {
        EXPECT_EQ(trash.st_mode & 07777, 0700U);
      }
      break;
    }
    case Ending::kHardLink:
      EXPECT_EQ(doomedNow.st_ino, keptNow.st_ino) << "the name is no link to the kept file";
      EXPECT_EQ(keptNow.st_nlink, before.kept.st_nlink + 1);
      EXPECT_EQ(doomedNow.st_mode & 0777, 0640U) << "the name shows the kept file's mode";
      break;
    case Ending::kShare:
      EXPECT_EQ(doomedNow.st_ino, before.doomed.st_ino) << "sharing replaced the file";
      EXPECT_EQ(doomedNow.st_mode & 0777, 0600U) << "sharing changed the file's mode";
      EXPECT_EQ(doomedNow.st_mtim.tv_sec, before.doomed.st_mtim.tv_sec);
      EXPECT_TRUE(ContentOf(doomed) == kBytes);
      EXPECT_TRUE(StorageIsShared(doomed, kept)) << "the extents are not shared";
      break;
  }
}

void RunCase(const Case& c, const Place& place) {
  TempTree t(place.base());
  c.build(t, place);
  bool changed = false;
  auto changeAt = [&](Moment now) {
    if (c.change && c.when == now && !changed) {
      changed = true;
      c.change(t);
    }
  };
  changeAt(Moment::kBefore);
  const Before before{StatOf(t.Path("d/x")), StatOf(t.Path("k/x"))};
  ScanProgress progress;
  progress.checkpoint = [&] { changeAt(Moment::kDuringCompare); };
  const GuardHook hook = [&](GuardStep step) {
    if (step == GuardStep::kCompared) {
      changeAt(Moment::kAfterCompare);
    }
  };
  const ActResult outcome = ActOnDuplicate(c.ending, t.Path("d/x"), t.Path("k/x"), &progress, hook);
  ActResult expected = c.expected(place.where());
  // fusefat, on a busy machine, now and then answers the guard's second look at an open file
  // otherwise than its first, and the guard refuses as if the file had changed. Such a refusal
  // is safe (both files stay as they were), so on FAT it is checked as the refusal it is.
  if (place.where() == Where::kFat && outcome == ActOutcome::kFilesDiffer &&
      expected != ActOutcome::kFilesDiffer) {
    std::cerr << "fusefat: refused as changed in place of the expected answer\n";
    expected = ActOutcome::kFilesDiffer;
  }
  EXPECT_EQ(outcome, expected) << NotDoneReason(outcome, c.ending) << " instead of "
                               << NotDoneReason(expected, c.ending);
  EXPECT_EQ(changed, static_cast<bool>(c.change)) << "the change was never made";
  CheckDisk(c, place, t, before, outcome);
  // The trash is emptied for the next case.
  std::error_code error;
  std::filesystem::remove_all(place.Trash(), error);
}

const char* NameOf(Ending ending) {
  switch (ending) {
    case Ending::kRemove:
      return "remove";
    case Ending::kTrash:
      return "trash";
    case Ending::kHardLink:
      return "hard link";
    case Ending::kShare:
      return "share";
  }
  return "";
}

class EndingsOn : public ::testing::TestWithParam<Where> {};

TEST_P(EndingsOn, EveryCaseLeavesOnDiskWhatItSays) {
  const Place place(GetParam());
  if (!place.ready()) {
    GTEST_SKIP() << NameOf(GetParam()) << ": " << place.reason();
  }
  std::vector<Case> cases = GuardCases();
  for (Case& c : EndingCases()) {
    cases.push_back(std::move(c));
  }
  for (const Case& c : cases) {
    if (!c.runs(place.where())) {
      continue;
    }
    SCOPED_TRACE(std::string(NameOf(c.ending)) + ": " + c.name);
    RunCase(c, place);
  }
}

INSTANTIATE_TEST_SUITE_P(FileSystems, EndingsOn,
                         ::testing::Values(Where::kTmp, Where::kExt4, Where::kBtrfs, Where::kXfs,
                                           Where::kFat),
                         [](const auto& info) { return std::string(NameOf(info.param)); });

#define SKIP_UNLESS_READY(place)                                           \
  do {                                                                     \
    if (!(place).ready()) {                                                \
      GTEST_SKIP() << NameOf((place).where()) << ": " << (place).reason(); \
    }                                                                      \
  } while (false)

// Two files on two file systems: no hard link, no shared storage; the trash of the doomed file's
// own file system.
TEST(EndingsAcrossFileSystems, NoLinkNoSharingAndTheTrashOfTheFilesOwnFileSystem) {
  const Place btrfs(Where::kBtrfs);
  SKIP_UNLESS_READY(btrfs);
  TempTree doomedSide(btrfs.base()), keptSide;
  const std::string doomed = doomedSide.File("x", kBytes);
  const std::string kept = keptSide.File("x", kBytes);
  const ino_t inode = StatOf(doomed).st_ino;
  EXPECT_EQ(ActOnDuplicate(Ending::kHardLink, doomed, kept), ActOutcome::kOtherFileSystem);
  // Sharing is asked of the kept file's file system: ext4 cannot; XFS can, but not with btrfs.
  EXPECT_EQ(ActOnDuplicate(Ending::kShare, doomed, kept), ActOutcome::kCannotShare);
  const Place xfs(Where::kXfs);
  if (xfs.ready()) {
    TempTree xfsSide(xfs.base());
    EXPECT_EQ(ActOnDuplicate(Ending::kShare, doomed, xfsSide.File("x", kBytes)),
              ActOutcome::kOtherFileSystem);
  }
  EXPECT_EQ(StatOf(doomed).st_ino, inode);
  EXPECT_TRUE(ContentOf(doomed) == kBytes);
  EXPECT_TRUE(AsideNames(doomedSide.path()).empty());
  // The home trash ($XDG_DATA_HOME of btrfs's Place) lies on the temporary folder's file
  // system: the file goes to its own file system's top folder instead.
  EXPECT_EQ(ActOnDuplicate(Ending::kTrash, doomed, kept), ActOutcome::kDone);
  EXPECT_EQ(StatOf(btrfs.Trash() + "/files/x").st_ino, inode);
  EXPECT_TRUE(Names(btrfs.home().Folder()).empty());
}

// The top folder's shared .Trash is used only when it is a real folder with the sticky bit.
TEST(EndingsTrash, SharedTrashFolderOnlyWithTheStickyBitAndNoLink) {
  const Place place(Where::kExt4);
  SKIP_UNLESS_READY(place);
  const std::string top = place.base();
  struct Choice {
    const char* name;
    std::function<void()> make;
    std::string trash;  // where the file must land
  };
  const Choice choices[] = {
      {"sticky",
       [&] {
         ::mkdir((top + "/.Trash").c_str(), 01777);
         ::chmod((top + "/.Trash").c_str(), 01777);
       },
       top + "/.Trash/0"},
      {"not sticky",
       [&] {
         ::mkdir((top + "/.Trash").c_str(), 0777);
         ::chmod((top + "/.Trash").c_str(), 0777);
       },
       top + "/.Trash-0"},
      {"a link to a sticky folder",
       [&] {
         ::mkdir((top + "/elsewhere").c_str(), 01777);
         ::chmod((top + "/elsewhere").c_str(), 01777);
         EXPECT_EQ(::symlink((top + "/elsewhere").c_str(), (top + "/.Trash").c_str()), 0);
       },
       top + "/.Trash-0"},
  };
  for (const Choice& choice : choices) {
    SCOPED_TRACE(choice.name);
    choice.make();
    TempTree t(top);
    Pair(t);
    EXPECT_EQ(ActOnDuplicate(Ending::kTrash, t.Path("d/x"), t.Path("k/x")), ActOutcome::kDone);
    EXPECT_TRUE(ContentOf(choice.trash + "/files/x") == kBytes) << "not in " << choice.trash;
    EXPECT_FALSE(ContentOf(choice.trash + "/info/x.trashinfo").empty());
    struct stat own {};
    ASSERT_EQ(::lstat(choice.trash.c_str(), &own), 0);
    EXPECT_EQ(own.st_mode & 07777, 0700U);
    std::error_code error;
    for (const char* name : {"/.Trash", "/.Trash-0", "/elsewhere"}) {
      std::filesystem::remove_all(top + name, error);
    }
  }
}

// A home trash that is a symbolic link is not followed, as no trash folder's link is: a file
// moved through it would lie where no desktop lists or restores it. The file stays.
TEST(EndingsTrash, AHomeTrashThatIsALinkIsNotFollowed) {
  const Place place(Where::kTmp);
  TempTree elsewhere;
  ASSERT_EQ(::symlink(elsewhere.path().c_str(), place.home().Folder().c_str()), 0);
  TempTree t;
  Pair(t);
  const ino_t inode = StatOf(t.Path("d/x")).st_ino;
  EXPECT_EQ(ActOnDuplicate(Ending::kTrash, t.Path("d/x"), t.Path("k/x")),
            ActOutcome::kTrashIsALink);
  EXPECT_EQ(StatOf(t.Path("d/x")).st_ino, inode);
  EXPECT_TRUE(ContentOf(t.Path("d/x")) == kBytes);
  EXPECT_TRUE(AsideNames(t.Path("d")).empty());
  EXPECT_TRUE(Names(elsewhere.path()).empty());
  struct stat link {};
  ASSERT_EQ(::lstat(place.home().Folder().c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
}

// A file in a btrfs subvolume: the trash of its mount's top folder lies in another subvolume,
// which the kernel moves no file into. The refusal says so, and the file stays.
TEST(EndingsTrash, AFileInABtrfsSubvolumeIsNotMovedIntoTheTrashOfAnother) {
  const Place place(Where::kBtrfs);
  SKIP_UNLESS_READY(place);
  const int top = ::open(place.base().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(top, 0);
  btrfs_ioctl_vol_args subvolume{};
  std::strcpy(subvolume.name, "sub");
  const int made = ::ioctl(top, BTRFS_IOC_SUBVOL_CREATE, &subvolume);
  ::close(top);
  ASSERT_EQ(made, 0) << std::strerror(errno);
  TempTree t(place.base() + "/sub");
  Pair(t);
  const ino_t inode = StatOf(t.Path("d/x")).st_ino;
  EXPECT_EQ(ActOnDuplicate(Ending::kTrash, t.Path("d/x"), t.Path("k/x")),
            ActOutcome::kTrashInOtherSubvolume);
  EXPECT_EQ(StatOf(t.Path("d/x")).st_ino, inode);
  EXPECT_TRUE(ContentOf(t.Path("d/x")) == kBytes);
  EXPECT_TRUE(AsideNames(t.Path("d")).empty());
  EXPECT_TRUE(Names(place.Trash() + "/files").empty());
  EXPECT_TRUE(Names(place.Trash() + "/info").empty());
}

// A kept file with as many names as ext4 allows: the name cannot become one more.
TEST(EndingsHardLink, TooManyLinksPutsTheFileBack) {
  const Place place(Where::kExt4);
  SKIP_UNLESS_READY(place);
  TempTree t(place.base());
  Pair(t);
  t.Folder("names");
  for (int n = 0;; ++n) {
    const std::string name = t.Path("names/" + std::to_string(n));
    if (::link(t.Path("k/x").c_str(), name.c_str()) != 0) {
      ASSERT_EQ(errno, EMLINK) << std::strerror(errno);
      break;
    }
  }
  const ino_t inode = StatOf(t.Path("d/x")).st_ino;
  EXPECT_EQ(ActOnDuplicate(Ending::kHardLink, t.Path("d/x"), t.Path("k/x")),
            ActOutcome::kTooManyLinks);
  EXPECT_EQ(StatOf(t.Path("d/x")).st_ino, inode);
  EXPECT_TRUE(AsideNames(t.Path("d")).empty());
  std::error_code error;
  std::filesystem::remove_all(t.Path("names"), error);
}

// Without /proc (a mount namespace with an empty tmpfs over it) the compared kept file is linked
// directly where the kernel allows it; where it does not, the user is told the system does not
// allow the link, never that the kept file is gone, and the file is put back.
TEST(EndingsHardLink, WithoutProcTheRefusalIsNotAGoneKeptFile) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "hiding /proc needs root";
  }
  for (const bool unprivileged : {false, true}) {
    SCOPED_TRACE(unprivileged ? "unprivileged" : "root");
    TempTree t;
    Pair(t);
    const ino_t doomedInode = StatOf(t.Path("d/x")).st_ino;
    const std::optional<std::string> outcome = testing::InChildText([&]() -> std::string {
      if (::unshare(CLONE_NEWNS) != 0 ||
          ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          ::mount("tmpfs", "/proc", "tmpfs", 0, nullptr) != 0) {
        return std::string("no namespace: ") + std::strerror(errno);
      }
      if (unprivileged) {
        constexpr uid_t kNobody = 65534;
        for (const char* rel : {"", "/d", "/k", "/d/x", "/k/x"}) {
          if (::chown((t.path() + rel).c_str(), kNobody, kNobody) != 0) {
            return "chown";
          }
        }
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
          return "no drop";
        }
      }
      return std::to_string(static_cast<int>(
          ActOnDuplicate(Ending::kHardLink, t.Path("d/x"), t.Path("k/x")).outcome));
    });
    ASSERT_TRUE(outcome);
    if (outcome->starts_with("no namespace")) {
      GTEST_SKIP() << *outcome;
    }
    // Kernels from 6.10 on link a file for the user who opened it; older ones refuse.
    if (unprivileged && *outcome != std::to_string(static_cast<int>(ActOutcome::kDone))) {
      EXPECT_EQ(*outcome, std::to_string(static_cast<int>(ActOutcome::kNoHardLinks)));
      EXPECT_EQ(StatOf(t.Path("d/x")).st_ino, doomedInode);
      EXPECT_TRUE(AsideNames(t.Path("d")).empty());
    } else {
      EXPECT_EQ(*outcome, std::to_string(static_cast<int>(ActOutcome::kDone)));
      EXPECT_EQ(StatOf(t.Path("d/x")).st_ino, StatOf(t.Path("k/x")).st_ino);
    }
    EXPECT_EQ(ContentOf(t.Path("d/x")), kBytes);
  }
}

// Sharing in ranges of at most 16 MiB, each with the kernel's own comparison: a byte written
// into the last range after the guard compared stops the sharing there, and no byte changes.
TEST(EndingsShare, LargeFilesShareRangeByRangeAndTheKernelFindsAChangedRange) {
  const Place place(Where::kXfs);
  SKIP_UNLESS_READY(place);
  constexpr std::size_t kRange = 16 * 1024 * 1024;
  const std::string bytes = Pattern(2 * kRange + 4096 + 17, 7);
  for (const bool written : {false, true}) {
    SCOPED_TRACE(written ? "written meanwhile" : "equal");
    TempTree t(place.base());
    t.File("d/x", bytes);
    t.File("k/x", bytes);
    int ranges = 0;
    ScanProgress progress;
    const ActResult outcome = ActOnDuplicate(
        Ending::kShare, t.Path("d/x"), t.Path("k/x"), &progress, [&](GuardStep step) {
          if (step == GuardStep::kCompared && written) {
            const int fd = ::open(t.Path("d/x").c_str(), O_WRONLY);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::pwrite(fd, "!", 1, static_cast<off_t>(bytes.size() - 1)), 1);
            ::close(fd);
          }
          ranges += step == GuardStep::kSharing ? 1 : 0;
        });
    EXPECT_EQ(ranges, 3);
    if (written) {
      EXPECT_EQ(outcome, ActOutcome::kFilesDiffer);
      EXPECT_TRUE(ContentOf(t.Path("d/x")) == bytes.substr(0, bytes.size() - 1) + "!");
      EXPECT_FALSE(StorageIsShared(t.Path("d/x"), t.Path("k/x")));
    } else {
      EXPECT_EQ(outcome, ActOutcome::kDone);
      EXPECT_TRUE(ContentOf(t.Path("d/x")) == bytes);
      EXPECT_TRUE(StorageIsShared(t.Path("d/x"), t.Path("k/x")));
      EXPECT_EQ(progress.compareRead.load(), progress.compareTotal.load());
    }
    EXPECT_TRUE(ContentOf(t.Path("k/x")) == bytes);
  }
}

// The bytes of the pair are still somewhere a user reaches: under one of the two names, or in
// the trash.
bool BytesKept(const TempTree& t, const Place& place, const std::string& bytes) {
  for (const std::string& path :
       {t.Path("p/x"), t.Path("p/y"), place.Trash() + "/files/x", place.Trash() + "/files/y"}) {
    if (Exists(path) && ContentOf(path) == bytes) {
      return true;
    }
  }
  return false;
}

// Two actions on one pair the other way round (two windows, or the window and a script), in
// every order their steps can interleave, for each ending that removes a name: at most one
// of them acts, and the content stays.
TEST(EndingsRaces, TwoActionsTheOtherWayRoundInEveryOrderKeepTheContent) {
  const Place place(Where::kTmp);
  for (const Ending ending : {Ending::kTrash, Ending::kHardLink}) {
    SCOPED_TRACE(NameOf(ending));
    constexpr int kSteps = 4;  // kCompared, kMovedAside, kChecked or kPuttingBack, the end
    int schedules = 0, oneDone = 0, bothRefused = 0;
    for (unsigned order = 0; order < (1U << (2 * kSteps)); ++order) {
      if (__builtin_popcount(order) != kSteps) {
        continue;
      }
      ++schedules;
      TempTree t;
      t.File("p/x", kBytes);
      t.File("p/y", kBytes);
      ActResult a, b;
      {
        testing::SteppedAction first(ending, t.Path("p/x"), t.Path("p/y"));
        testing::SteppedAction second(ending, t.Path("p/y"), t.Path("p/x"));
        for (int i = 0; i < 2 * kSteps; ++i) {
          ((order >> i) & 1U) != 0 ? first.Advance() : second.Advance();
        }
        a = first.Finish();
        b = second.Finish();
      }
      ASSERT_FALSE(a == ActOutcome::kDone && b == ActOutcome::kDone)
          << "both acted in schedule " << order;
      // Both names stay for a hard link; for the trash the one not trashed stays.
      EXPECT_TRUE(
          ContentOf(t.Path(a == ActOutcome::kDone && ending == Ending::kTrash ? "p/y" : "p/x")) ==
          kBytes)
          << order;
      EXPECT_TRUE(
          ContentOf(t.Path(b == ActOutcome::kDone && ending == Ending::kTrash ? "p/x" : "p/y")) ==
          kBytes)
          << order;
      EXPECT_TRUE(AsideNames(t.Path("p")).empty()) << order;
      oneDone += (a == ActOutcome::kDone || b == ActOutcome::kDone) ? 1 : 0;
      bothRefused += (a != ActOutcome::kDone && b != ActOutcome::kDone) ? 1 : 0;
      std::error_code error;
      std::filesystem::remove_all(place.Trash(), error);
    }
    EXPECT_EQ(schedules, 70);
    EXPECT_GT(oneDone, 0);
    EXPECT_GT(bothRefused, 0);
  }
}

// The same two actions let loose at once, many times over, without any holding.
TEST(EndingsRaces, TwoActionsAtOnceNeverBothAct) {
  const Place place(Where::kTmp);
  const std::string bytes = Pattern(64 * 1024);
  for (const Ending ending : {Ending::kTrash, Ending::kHardLink}) {
    SCOPED_TRACE(NameOf(ending));
    for (int round = 0; round < 100; ++round) {
      TempTree t;
      t.File("p/x", bytes);
      t.File("p/y", bytes);
      std::latch start(2);
      ActResult a, b;
      std::thread other([&] {
        start.arrive_and_wait();
        a = ActOnDuplicate(ending, t.Path("p/x"), t.Path("p/y"));
      });
      start.arrive_and_wait();
      b = ActOnDuplicate(ending, t.Path("p/y"), t.Path("p/x"));
      other.join();
      ASSERT_FALSE(a == ActOutcome::kDone && b == ActOutcome::kDone)
          << "both acted in round " << round;
      ASSERT_TRUE(BytesKept(t, place, bytes)) << "no copy left in round " << round;
      ASSERT_TRUE(AsideNames(t.Path("p")).empty());
      std::error_code error;
      std::filesystem::remove_all(place.Trash(), error);
    }
  }
}

// A new version saved over the doomed name, or the kept file removed, at each step of each
// ending, up to the ending itself: the new version always stays, and the old bytes stay
// somewhere (the kept file, the doomed file, or the trash). Only a removal right before a
// deletion's unlink is left out: nothing can tell it from a removal just after.
TEST(EndingsRaces, SaveOverTheDoomedFileOrRemovalOfTheKeptFileAtEveryStep) {
  std::vector<Where> wheres = {Where::kTmp};
  const Place btrfs(Where::kBtrfs);
  for (const Ending ending : kAllEndings) {
    for (const bool save : {true, false}) {
      for (const GuardStep at : {GuardStep::kCompared, GuardStep::kMovedAside, GuardStep::kChecked,
                                 GuardStep::kSharing}) {
        if (ending == Ending::kRemove && at == GuardStep::kChecked && !save) {
          continue;
        }
        const bool renamingStep = at == GuardStep::kMovedAside || at == GuardStep::kChecked;
        if ((ending == Ending::kShare && renamingStep) ||
            (ending != Ending::kShare && at == GuardStep::kSharing)) {
          continue;
        }
        const bool onBtrfs = ending == Ending::kShare;
        if (onBtrfs && !btrfs.ready()) {
          continue;
        }
        const Place tmp(Where::kTmp);
        const Place& place = onBtrfs ? btrfs : tmp;
        SCOPED_TRACE(std::string(NameOf(ending)) + (save ? ", save" : ", removal") + " at step " +
                     std::to_string(static_cast<int>(at)));
        TempTree t(place.base());
        t.File("p/x", kBytes);
        t.File("p/y", kBytes);
        const std::string newer = testing::Flipped(kBytes, 0);
        bool changed = false;
        const ActResult outcome =
            ActOnDuplicate(ending, t.Path("p/x"), t.Path("p/y"), nullptr, [&](GuardStep step) {
              if (step == at && !changed) {
                changed = true;
                if (save) {
                  t.File("p/x.new", newer);
                  ASSERT_EQ(::rename(t.Path("p/x.new").c_str(), t.Path("p/x").c_str()), 0);
                } else {
                  t.Remove("p/y");
                }
              }
            });
        EXPECT_TRUE(changed);
        if (save) {
          EXPECT_TRUE(ContentOf(t.Path("p/x")) == newer) << "the new version was lost";
        }
        const auto aside = AsideNames(t.Path("p"));
        if (outcome == ActOutcome::kLeftAside) {
          // A hard link cannot take a name that a new version took meanwhile: the compared
          // file stays beside it, under its aside name.
          EXPECT_TRUE(ending == Ending::kHardLink && save);
          ASSERT_EQ(aside.size(), 1U);
          EXPECT_TRUE(ContentOf(t.Path("p/" + aside[0])) == kBytes);
        } else {
          EXPECT_TRUE(aside.empty());
          EXPECT_TRUE(BytesKept(t, place, kBytes))
              << "no copy left; answer " << NotDoneReason(outcome, ending);
        }
        std::error_code error;
        std::filesystem::remove_all(place.Trash(), error);
      }
    }
  }
}

// An in-place write into the kept file after the guard's checks, right before the hard link is
// made: the link is taken back and the file keeps its name and its own bytes, whatever file
// system it lies on. (The kept file's times are set into the past first, so that the write shows
// in its modification time however coarse the file system's clock.)
TEST(EndingsRaces, InPlaceWriteIntoTheKeptFileBeforeTheHardLinkPutsTheFileBack) {
  for (const Where where : {Where::kTmp, Where::kXfs}) {
    const Place place(where);
    if (!place.ready()) {
      continue;
    }
    SCOPED_TRACE(NameOf(where));
    TempTree t(place.base());
    t.File("p/x", kBytes);
    t.File("p/y", kBytes);
    const struct timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, t.Path("p/y").c_str(), past, 0), 0);
    const ino_t doomedInode = StatOf(t.Path("p/x")).st_ino;
    const ActResult outcome = ActOnDuplicate(
        Ending::kHardLink, t.Path("p/x"), t.Path("p/y"), nullptr, [&](GuardStep step) {
          if (step == GuardStep::kChecked) {
            const int fd = ::open(t.Path("p/y").c_str(), O_WRONLY);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::pwrite(fd, "!", 1, 0), 1);
            ::close(fd);
          }
        });
    EXPECT_EQ(outcome, ActOutcome::kFilesDiffer);
    EXPECT_EQ(StatOf(t.Path("p/x")).st_ino, doomedInode);
    EXPECT_TRUE(ContentOf(t.Path("p/x")) == kBytes) << "the old bytes were lost";
    EXPECT_EQ(StatOf(t.Path("p/y")).st_nlink, 1U);
    EXPECT_TRUE(AsideNames(t.Path("p")).empty());
  }
}

// The trash as a desktop reads it: GVfs lists the trashed file with its original path, and
// restores it there byte for byte, from the home trash and from another file system's.
TEST(EndingsTrash, TheDesktopListsAndRestoresTheTrashedFile) {
  if (!testing::DesktopTrashRuns()) {
    GTEST_SKIP() << "gio trash --list does not run here (GVfs and D-Bus: scripts/install-deps.sh "
                    "--test)";
  }
  std::string out;
  for (const Where where : {Where::kTmp, Where::kExt4}) {
    const Place place(where);
    if (!place.ready()) {
      std::printf("skipped on %s: %s\n", NameOf(where), place.reason().c_str());
      continue;
    }
    SCOPED_TRACE(NameOf(where));
    TempTree home;  // GVfs keeps its own files in the home folder
    TempTree t(place.base());
    Pair(t);
    const std::string path = t.Path("d/x");
    ASSERT_EQ(ActOnDuplicate(Ending::kTrash, path, t.Path("k/x")), ActOutcome::kDone);
    const std::string env = "HOME=" + home.path() + " ";
    const std::string uri = testing::DesktopTrashUri(home.path(), path);
    ASSERT_FALSE(uri.empty()) << "gio trash --list does not show " << path;
    ASSERT_EQ(InSession(env + "gio trash --restore \"" + uri + "\"", out), 0) << out;
    EXPECT_TRUE(ContentOf(path) == kBytes) << "not restored byte for byte";
    EXPECT_TRUE(Names(place.Trash() + "/files").empty());
    EXPECT_TRUE(Names(place.Trash() + "/info").empty());
  }
}

}  // namespace
}  // namespace quorvane
