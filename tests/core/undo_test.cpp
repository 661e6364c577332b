// SPDX-License-Identifier: GPL-3.0-or-later
// The way back on the real file system: each ending undone from the record the guard made, the
// file back at its place with its bytes, mode, owner, times and extended attributes; the trash
// restore as the desktop sees it; and every refusal that keeps what is there now: a place taken,
// a twin changed, replaced or gone, a name that leads elsewhere.
#include "undo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desktop_trash.h"
#include "loop_mount.h"
#include "safe_delete.h"
#include "shared_storage.h"
#include "test_tree.h"

namespace quorvane {
namespace {

using testing::ContentOf;
using testing::EntriesIn;
using testing::Exists;
using testing::HomeTrash;
using testing::Pattern;
using testing::TempTree;

const std::string kBytes = Pattern(300 * 1024 + 7);

struct stat StatOf(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) {
    status.st_ino = 0;
  }
  return status;
}

// A pair: d/x (mode 0604, old times, an extended attribute where the file system keeps them)
// and its twin k/x. Whether the attribute could be set goes into withAttribute.
void MakePair(TempTree& t, bool& withAttribute) {
  t.File("d/x", kBytes);
  t.File("k/x", kBytes);
  ::chmod(t.Path("d/x").c_str(), 0604);
  const struct timespec times[2] = {{1500000000, 123456789}, {1600000000, 987654321}};
  ::utimensat(AT_FDCWD, t.Path("d/x").c_str(), times, 0);
  withAttribute = ::setxattr(t.Path("d/x").c_str(), "user.quorvane-test", "wert", 4, 0) == 0;
}

const Ending kEndings[] = {Ending::kTrash, Ending::kRemove, Ending::kHardLink};

TEST(Undo, EveryEndingPutsTheFileBackAsItWas) {
  for (const Ending ending : kEndings) {
    SCOPED_TRACE(NotDoneHeadline(ending));
    const HomeTrash home;
    TempTree t;
    bool withAttribute = false;
    MakePair(t, withAttribute);
    const std::string path = t.Path("d/x");
    const struct stat before = StatOf(path);
    const struct stat keptBefore = StatOf(t.Path("k/x"));
    UndoRecord record;
    ASSERT_EQ(ActOnDuplicate(ending, path, t.Path("k/x"), nullptr, {}, &record), ActOutcome::kDone);
    EXPECT_EQ(record.path, path);
    EXPECT_EQ(record.keptPath, t.Path("k/x"));
    EXPECT_EQ(record.kept.id.inode, static_cast<std::uint64_t>(keptBefore.st_ino));
    if (ending == Ending::kTrash) {
      EXPECT_EQ(record.trashFiles, home.Folder() + "/files");
      EXPECT_EQ(record.trashInfo, home.Folder() + "/info");
      EXPECT_EQ(record.trashName, "x");
    }

    const UndoAnswer answer = UndoAction(record);
    ASSERT_EQ(answer.outcome, UndoOutcome::kDone) << UndoReason(answer);
    EXPECT_EQ(UndoReason(answer), "");
    const struct stat after = StatOf(path);
    EXPECT_TRUE(ContentOf(path) == kBytes) << "not back byte for byte";
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_atim.tv_sec, before.st_atim.tv_sec);
    EXPECT_EQ(after.st_nlink, 1U);
    EXPECT_NE(after.st_ino, keptBefore.st_ino) << "the name still leads to the kept file";
    if (ending == Ending::kTrash) {
      EXPECT_EQ(after.st_ino, before.st_ino) << "not the trashed file itself";
      EXPECT_EQ(EntriesIn(home.Folder() + "/files"), 0U);
      EXPECT_EQ(EntriesIn(home.Folder() + "/info"), 0U);
    }
    if (withAttribute) {
      char value[16] = {};
      EXPECT_EQ(::getxattr(path.c_str(), "user.quorvane-test", value, sizeof value), 4);
      EXPECT_STREQ(value, "wert");
    }
    // The twin is untouched, and nothing was left beside the file.
    const struct stat kept = StatOf(t.Path("k/x"));
    EXPECT_EQ(kept.st_ino, keptBefore.st_ino);
    EXPECT_EQ(kept.st_nlink, 1U);
    EXPECT_TRUE(ContentOf(t.Path("k/x")) == kBytes);
    EXPECT_EQ(EntriesIn(t.Path("d")), 1U);
    // Undone once: a second undo finds the place taken (by the file itself) and leaves it.
    const UndoAnswer again = UndoAction(record);
    EXPECT_NE(again.outcome, UndoOutcome::kDone);
    EXPECT_TRUE(ContentOf(path) == kBytes);
  }
}

// What happens between the action and its undo, and what the undo must answer; afterwards the
// place holds what check says.
struct Change {
  const char* name;
  std::vector<Ending> endings;
  std::function<void(TempTree&)> change;
  UndoOutcome expected;
  std::function<void(TempTree&)> check;
};

void Write(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

// A file saved at the place, the way editors save: written beside it, renamed over it.
void SaveNew(TempTree& t, const std::string& rel, const std::string& bytes) {
  t.File(rel + ".new", bytes);
  ASSERT_EQ(::rename(t.Path(rel + ".new").c_str(), t.Path(rel).c_str()), 0);
}

const std::vector<Change>& Changes() {
  static const std::vector<Change> changes = {
      {"APlaceTakenStaysAsItIs",
       {Ending::kTrash, Ending::kRemove},
       [](TempTree& t) { t.File("d/x", "new"); },
       UndoOutcome::kPlaceTaken,
       [](TempTree& t) { EXPECT_EQ(ContentOf(t.Path("d/x")), "new"); }},
      {"ASavedFileInPlaceOfTheHardLinkStays",
       {Ending::kHardLink},
       [](TempTree& t) { SaveNew(t, "d/x", "saved"); },
       UndoOutcome::kNameChanged,
       [](TempTree& t) { EXPECT_EQ(ContentOf(t.Path("d/x")), "saved"); }},
      {"ATwinWrittenToIsNoSource",
       {Ending::kRemove, Ending::kHardLink},
       [](TempTree& t) { Write(t.Path("k/x"), "X"); },
       UndoOutcome::kTwinChanged,
       [](TempTree& t) {
         // Deleted: nothing made. Hard-linked: the name is the twin still, changed with it.
         if (Exists(t.Path("d/x"))) {
           EXPECT_EQ(StatOf(t.Path("d/x")).st_ino, StatOf(t.Path("k/x")).st_ino);
         }
       }},
      {"ATwinTouchedIsNoSource",
       {Ending::kRemove},
       [](TempTree& t) { ::utimensat(AT_FDCWD, t.Path("k/x").c_str(), nullptr, 0); },
       UndoOutcome::kTwinChanged,
       [](TempTree& t) { EXPECT_FALSE(Exists(t.Path("d/x"))); }},
      {"ATwinReplacedByACopyIsNoSource",
       {Ending::kRemove},
       [](TempTree& t) { SaveNew(t, "k/x", kBytes); },
       UndoOutcome::kTwinChanged,
       [](TempTree& t) { EXPECT_FALSE(Exists(t.Path("d/x"))); }},
      {"ATwinGone",
       {Ending::kRemove},
       [](TempTree& t) { t.Remove("k/x"); },
       UndoOutcome::kTwinGone,
       [](TempTree& t) { EXPECT_FALSE(Exists(t.Path("d/x"))); }},
      {"AFolderGone",
       {Ending::kTrash, Ending::kRemove},
       [](TempTree& t) { ASSERT_EQ(::rename(t.Path("d").c_str(), t.Path("moved").c_str()), 0); },
       UndoOutcome::kFolderGone,
       [](TempTree& t) { EXPECT_FALSE(Exists(t.Path("d"))); }},
      {"TheTrashEmptied",
       {Ending::kTrash},
       [](TempTree&) {
         std::error_code error;
         std::filesystem::remove_all(std::string(std::getenv("XDG_DATA_HOME")) + "/Trash/files/x",
                                     error);
       },
       UndoOutcome::kNotInTrash,
       [](TempTree& t) { EXPECT_FALSE(Exists(t.Path("d/x"))); }},
  };
  return changes;
}

TEST(Undo, WhatChangedMeanwhileIsRefusedAndKept) {
  for (const Change& c : Changes()) {
    for (const Ending ending : c.endings) {
      SCOPED_TRACE(std::string(c.name) + ", " + NotDoneHeadline(ending));
      const HomeTrash home;
      TempTree t;
      bool withAttribute = false;
      MakePair(t, withAttribute);
      UndoRecord record;
      ASSERT_EQ(ActOnDuplicate(ending, t.Path("d/x"), t.Path("k/x"), nullptr, {}, &record),
                ActOutcome::kDone);
      c.change(t);
      const UndoAnswer answer = UndoAction(record);
      EXPECT_EQ(answer.outcome, c.expected) << UndoReason(answer);
      EXPECT_NE(UndoReason(answer), "");
      c.check(t);
      // Nothing was left behind: no hidden copy, no name moved aside.
      if (Exists(t.Path("d"))) {
        for (const auto& entry : std::filesystem::directory_iterator(t.Path("d"))) {
          EXPECT_EQ(entry.path().filename().string().rfind(".quorvane-", 0), std::string::npos)
              << entry.path();
        }
      }
    }
  }
}

// Sharing undone on a file system that shares: the name gets a file of its own storage again,
// with its metadata; a file saved under the name meanwhile stays, and so does an edit written
// into the file itself.
TEST(Undo, SharedStorageIsGivenBackAsACopyOfItsOwn) {
  for (const testing::FileSystemKind kind :
       {testing::FileSystemKind::kBtrfs, testing::FileSystemKind::kXfs}) {
    const testing::LoopMount mount(kind);
    if (!mount.mounted()) {
      std::printf("skipped: %s\n", mount.reason().c_str());
      continue;
    }
    for (const int step : {0, 1, 2}) {
      const bool saved = step == 1;
      const bool writtenInPlace = step == 2;
      TempTree t(mount.path());
      bool withAttribute = false;
      MakePair(t, withAttribute);
      const std::string path = t.Path("d/x");
      const struct stat before = StatOf(path);
      UndoRecord record;
      ASSERT_EQ(ActOnDuplicate(Ending::kShare, path, t.Path("k/x"), nullptr, {}, &record),
                ActOutcome::kDone);
      ASSERT_TRUE(StorageIsShared(path, t.Path("k/x")));
      if (saved) {
        SaveNew(t, "d/x", "saved");
        EXPECT_EQ(UndoAction(record).outcome, UndoOutcome::kNameChanged);
        EXPECT_EQ(ContentOf(path), "saved");
        continue;
      }
      if (writtenInPlace) {
        // The user's own file, written into after the sharing: the undo would put the twin's
        // bytes over the edit.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const struct timespec later[2] = {{0, UTIME_OMIT}, {before.st_mtim.tv_sec + 10, 0}};
        ASSERT_EQ(::pwrite(fd, "!", 1, 0), 1);
        ASSERT_EQ(::futimens(fd, later), 0);  // coarse clocks: the write shows in the time
        ::close(fd);
        EXPECT_EQ(UndoAction(record).outcome, UndoOutcome::kFileChanged);
        EXPECT_EQ(ContentOf(path).substr(0, 1), "!") << "the edit was undone";
        EXPECT_EQ(EntriesIn(t.Path("d")), 1U);
        continue;
      }
      const UndoAnswer answer = UndoAction(record);
      ASSERT_EQ(answer.outcome, UndoOutcome::kDone) << UndoReason(answer);
      const struct stat after = StatOf(path);
      EXPECT_FALSE(StorageIsShared(path, t.Path("k/x")));
      EXPECT_TRUE(ContentOf(path) == kBytes);
      EXPECT_EQ(after.st_mode, before.st_mode);
      EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
      EXPECT_EQ(EntriesIn(t.Path("d")), 1U);
    }
  }
}

// A file system without unnamed files (FAT): the copy is written under a hidden name, which
// then takes the file's name, and nothing is left beside it.
TEST(Undo, WithoutUnnamedFilesTheCopyIsHiddenUntilItIsNamed) {
  const testing::LoopMount mount(testing::FileSystemKind::kFat);
  if (!mount.mounted()) {
    GTEST_SKIP() << mount.reason();
  }
  TempTree t(mount.path());
  t.File("d/x", kBytes);
  t.File("k/x", kBytes);
  UndoRecord record;
  ASSERT_EQ(ActOnDuplicate(Ending::kRemove, t.Path("d/x"), t.Path("k/x"), nullptr, {}, &record),
            ActOutcome::kDone);
  const UndoAnswer answer = UndoAction(record);
  ASSERT_EQ(answer.outcome, UndoOutcome::kDone) << UndoReason(answer);
  EXPECT_TRUE(ContentOf(t.Path("d/x")) == kBytes);
  EXPECT_EQ(EntriesIn(t.Path("d")), 1U);
  t.File("d/y", "taken");
  record.path = t.Path("d/y");
  EXPECT_EQ(UndoAction(record).outcome, UndoOutcome::kPlaceTaken);
  EXPECT_EQ(ContentOf(t.Path("d/y")), "taken");
  EXPECT_EQ(EntriesIn(t.Path("d")), 2U) << "the hidden copy was left";
}

// A link removed by the pair form comes back as the link it was.
TEST(Undo, ARemovedLinkIsMadeAgainAsALink) {
  TempTree t;
  t.File("k/x", kBytes);
  t.File("d/y", kBytes);
  t.Link("y", "d/x");
  UndoRecord record;
  ASSERT_EQ(ActOnDuplicate(Ending::kRemove, t.Path("d/x"), t.Path("k/x"), nullptr, {}, &record),
            ActOutcome::kDone);
  ASSERT_FALSE(Exists(t.Path("d/x")));
  ASSERT_EQ(UndoAction(record).outcome, UndoOutcome::kDone);
  char target[16] = {};
  EXPECT_EQ(::readlink(t.Path("d/x").c_str(), target, sizeof target), 1);
  EXPECT_STREQ(target, "y");
}

// The trash restore as a desktop sees it: listed by gio while in the trash, gone from its list
// once undone, and the file back byte for byte.
TEST(Undo, TheDesktopNoLongerListsAFileTakenBackFromTheTrash) {
  if (!testing::DesktopTrashRuns()) {
    GTEST_SKIP() << "gio trash --list does not run here (GVfs and D-Bus: scripts/install-deps.sh "
                    "--test)";
  }
  // The home trash, and the trash at the top of another file system.
  for (const bool ownMount : {false, true}) {
    const HomeTrash trash;
    std::unique_ptr<testing::LoopMount> mount;
    if (ownMount) {
      mount = std::make_unique<testing::LoopMount>(testing::FileSystemKind::kExt4);
      if (!mount->mounted()) {
        std::printf("skipped on ext4: %s\n", mount->reason().c_str());
        continue;
      }
    }
    TempTree home;  // GVfs keeps its own files in the home folder
    TempTree t(mount ? mount->path() : std::string());
    bool withAttribute = false;
    MakePair(t, withAttribute);
    const std::string path = t.Path("d/x");
    UndoRecord record;
    ASSERT_EQ(ActOnDuplicate(Ending::kTrash, path, t.Path("k/x"), nullptr, {}, &record),
              ActOutcome::kDone);
    EXPECT_EQ(record.trashFiles,
              mount ? mount->path() + "/.Trash-" + std::to_string(::geteuid()) + "/files"
                    : trash.Folder() + "/files");
    ASSERT_NE(testing::DesktopTrashUri(home.path(), path), "") << "not in the trash";
    ASSERT_EQ(UndoAction(record).outcome, UndoOutcome::kDone);
    EXPECT_EQ(testing::DesktopTrashUri(home.path(), path), "") << "still listed in the trash";
    EXPECT_TRUE(ContentOf(path) == kBytes);
  }
}

}  // namespace
}  // namespace quorvane
