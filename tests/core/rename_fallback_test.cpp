// SPDX-License-Identifier: GPL-3.0-or-later
// Renaming without replacing on a file system that has no RENAME_NOREPLACE (a FUSE mirror here,
// as NFS, SMB and many FUSE file systems): a file saved at a name at the moment the check gives
// the moved file its name back is never replaced by it. Needs root, /dev/fuse and bindfs for the
// mirror; skipped otherwise.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "safe_delete.h"
#include "test_tree.h"

namespace quorvane {
namespace {

using testing::TempTree;

std::string Read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Whether a file in folder holds text.
bool Holds(const std::string& folder, const std::string& text) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.is_regular_file() && Read(entry.path()) == text) {
      return true;
    }
  }
  return false;
}

TEST(RenameWithoutNoReplace, ASaveAtTheNameWhileTheFileIsPutBackStays) {
  if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0 ||
      std::system("command -v bindfs >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "a FUSE mirror needs root, /dev/fuse and bindfs";
  }
  TempTree tree;
  tree.Folder("orig");
  tree.Folder("mirror");
  const std::string mirror = tree.Path("mirror");
  if (std::system(("bindfs '" + tree.Path("orig") + "' '" + mirror + "'").c_str()) != 0) {
    GTEST_SKIP() << "bindfs could not mount its mirror";
  }
  struct Unmount {
    std::string point;
    ~Unmount() { ::umount2(point.c_str(), MNT_DETACH); }
  } unmount{mirror};
  tree.File("mirror/a", "a");
  if (::renameat2(AT_FDCWD, (mirror + "/a").c_str(), AT_FDCWD, (mirror + "/b").c_str(),
                  RENAME_NOREPLACE) == 0) {
    GTEST_SKIP() << "this mirror knows RENAME_NOREPLACE: nothing to fall back from";
  }

  const std::string doomed = mirror + "/d";
  const std::string kept = mirror + "/k";
  int lost = 0;
  for (int round = 0; round < 150; ++round) {
    tree.File("mirror/d", "same bytes");
    tree.File("mirror/k", "same bytes");
    tree.File("mirror/k-copy", "same bytes");
    const std::string saved = "saved in round " + std::to_string(round);
    tree.File("mirror/save", saved);
    std::thread save;
    const auto hook = [&](GuardStep step) {
      if (step == GuardStep::kMovedAside) {
        // The kept path now leads to another file: the check fails and puts the file back.
        std::rename((mirror + "/k-copy").c_str(), kept.c_str());
      } else if (step == GuardStep::kPuttingBack) {
        // A program saves at the doomed name (a new file renamed over it) just then.
        save = std::thread([&, round] {
          const auto until =
              std::chrono::steady_clock::now() + std::chrono::microseconds(round % 50 * 4);
          while (std::chrono::steady_clock::now() < until) {
          }
          std::rename((mirror + "/save").c_str(), doomed.c_str());
        });
      }
    };
    ActOnDuplicate(Ending::kRemove, doomed, kept, nullptr, hook);
    if (save.joinable()) {
      save.join();
    }
    lost += Holds(mirror, saved) ? 0 : 1;
    for (const auto& entry : std::filesystem::directory_iterator(mirror)) {
      std::filesystem::remove(entry.path());
    }
  }
  EXPECT_EQ(lost, 0) << "a file saved during the put-back was replaced";
}

}  // namespace
}  // namespace quorvane
