// A stop asked for from another thread while the walk or the pairing pass runs on a real tree:
// the pass returns Cancelled soon after, and its output is as it was before the call. And the
// counters that a watcher reads while a pass runs only grow, and end at what the result holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "catalogue_record.h"
#include "duplicate_pairing.h"
#include "file_catalogue.h"
#include "folder_walk.h"
#include "held_pass.h"
#include "pair_list.h"
#include "scan_progress.h"
#include "test_tree.h"

namespace quorvane {
namespace {

using testing::HeldPass;
using testing::Names;
using testing::Pattern;
using testing::TempTree;

// folders folders of files files each; files of one index share their size (the first two
// too), and every folder's first two files hold the same bytes, so the pass has many size
// groups to read and one pair per folder to find.
void FillTree(TempTree& tree, int folders, int files) {
  for (int f = 0; f < folders; ++f) {
    for (int i = 0; i < files; ++i) {
      const std::uint32_t seed =
          i < 2 ? static_cast<std::uint32_t>(f) + 1000U : static_cast<std::uint32_t>(f * files + i);
      tree.File("d" + std::to_string(f) + "/f" + std::to_string(i),
                Pattern(static_cast<std::size_t>(100 + std::max(i, 1) * 10), seed));
    }
  }
}

// From the test's thread: waits until the pass is held at its first check, asks for the stop,
// lets it go on.
void StopWhenHeld(HeldPass& hold, ScanProgress& progress) {
  hold.WaitUntilHeld();
  progress.RequestStop();
  hold.Release();
}

TEST(Cancel, WalkStoppedFromAnotherThreadLeavesTheCatalogue) {
  TempTree earlier;
  earlier.File("kept", "bytes");
  FileCatalogue catalogue;
  ASSERT_EQ(ScanFolder(catalogue, earlier.path()), 0);
  const std::vector<std::string> before = Names(catalogue);

  TempTree tree;
  FillTree(tree, 40, 10);
  ScanProgress progress;
  HeldPass hold;
  progress.checkpoint = hold.Checkpoint();
  int result = -2;
  std::thread walk([&] { result = ScanFolder(catalogue, tree.path(), &progress); });
  StopWhenHeld(hold, progress);
  const auto stopped = std::chrono::steady_clock::now();
  walk.join();
  EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(1));
  EXPECT_EQ(result, Cancelled);
  EXPECT_EQ(Names(catalogue), before);
}

TEST(Cancel, PairingStoppedFromAnotherThreadLeavesThePairs) {
  TempTree tree;
  FillTree(tree, 40, 10);
  FileCatalogue catalogue;
  ASSERT_EQ(ScanFolder(catalogue, tree.path()), 0);
  PairingLimits inDiskOrder;  // with threads issuing read-ahead while the stop comes
  inDiskOrder.threads = 4;
  inDiskOrder.alwaysInDiskOrder = true;
  for (const PairingLimits& limits : {PairingLimits{}, inDiskOrder}) {
    SCOPED_TRACE(limits.alwaysInDiskOrder ? "in disk order" : "the pass's own choice");
    PairList pairs;  // one pair, as an earlier scan left it
    pairs.Assign({ClassedRecord{0, 0, 0}, ClassedRecord{0, 1, 1}});

    ScanProgress progress;
    HeldPass hold;
    progress.checkpoint = hold.Checkpoint();
    int result = -2;
    std::thread pairing([&] { result = FindDuplicatePairs(catalogue, pairs, &progress, limits); });
    StopWhenHeld(hold, progress);
    const auto stopped = std::chrono::steady_clock::now();
    pairing.join();
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(1));
    EXPECT_EQ(result, Cancelled);
    ASSERT_EQ(pairs.size(), 1);
    EXPECT_EQ(pairs[0], (Pair{0, 1}));

    // The same pass without a stop finds the pair of every folder.
    ASSERT_EQ(FindDuplicatePairs(catalogue, pairs, nullptr, limits), 0);
    EXPECT_EQ(pairs.size(), 40);
  }
}

TEST(Cancel, CountersOnlyGrowAndEndAtTheResult) {
  TempTree tree;
  FillTree(tree, 60, 10);
  ScanProgress progress;
  std::atomic<bool> done{false};
  bool monotone = true;
  std::thread watcher([&] {
    std::int64_t files = 0, folders = 0, read = 0;
    while (!done.load()) {
      const std::int64_t f = progress.filesFound.load(std::memory_order_relaxed);
      const std::int64_t d = progress.foldersFound.load(std::memory_order_relaxed);
      const std::int64_t r = progress.compareRead.load(std::memory_order_relaxed);
      monotone = monotone && f >= files && d >= folders && r >= read;
      files = f;
      folders = d;
      read = r;
    }
  });
  FileCatalogue catalogue;
  PairList pairs;
  EXPECT_EQ(ScanFolder(catalogue, tree.path(), &progress), 0);
  EXPECT_EQ(FindDuplicatePairs(catalogue, pairs, &progress), 0);
  done.store(true);
  watcher.join();
  EXPECT_TRUE(monotone);
  EXPECT_EQ(progress.filesFound.load(), catalogue.size());
  EXPECT_EQ(progress.foldersFound.load(), 61);  // the tree's root and its 60 folders
  EXPECT_EQ(pairs.size(), 60);
  EXPECT_GT(progress.compareRead.load(), 0);
  EXPECT_EQ(progress.sizeGroups.load(), 9);  // one size per file index, one for the first two
}

}  // namespace
}  // namespace quorvane
