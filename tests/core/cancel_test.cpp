// SPDX-License-Identifier: GPL-3.0-or-later
// A stop asked for from another thread while the walk, the pairing pass or the check before a
// deletion runs on a real tree, one table of them: the pass returns Cancelled soon after, and
// its output is as it was before the call. And the counters that a watcher reads while a pass
// runs only grow, and end at what the result holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "catalogue_record.h"
#include "duplicate_pairing.h"
#include "file_catalogue.h"
#include "folder_walk.h"
#include "held_pass.h"
#include "pair_list.h"
#include "safe_delete.h"
#include "scan_progress.h"
#include "search.h"
#include "test_tree.h"

namespace quorvane {
namespace {

using testing::ContentOf;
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

// A pass on a real tree, as a stop from another thread meets it.
struct PassUnderTest {
  std::function<int(ScanProgress&)> run;  // the pass, checking progress for the stop
  std::function<std::string()> look;      // what the pass works on, as it is now
  std::function<void()> afterwards;       // checks of the same pass without a stop, if any
};

struct StopCase {
  const char* name;
  PassUnderTest (*make)(TempTree& tree);
};

// The names of a catalogue's records and pairs, one text.
std::string Look(const FileCatalogue& catalogue, const PairList& pairs) {
  std::string text;
  for (const std::string& name : Names(catalogue)) {
    text += name + " ";
  }
  text += "|";
  for (std::int64_t k = 0; k < pairs.size(); ++k) {
    text += " " + std::to_string(pairs[k].firstPos) + "-" + std::to_string(pairs[k].secondPos);
  }
  return text;
}

PassUnderTest Walk(TempTree& tree) {
  auto catalogue = std::make_shared<FileCatalogue>();
  tree.File("earlier/kept", "bytes");  // the catalogue as an earlier walk left it
  EXPECT_EQ(ScanFolder(*catalogue, tree.Path("earlier")), 0);
  FillTree(tree, 40, 10);
  return {[catalogue, &tree](ScanProgress& progress) {
            return ScanFolder(*catalogue, tree.path(), &progress);
          },
          [catalogue] { return Look(*catalogue, PairList()); },
          {}};
}

PassUnderTest PairingWith(TempTree& tree, const PairingLimits& limits) {
  FillTree(tree, 40, 10);
  auto catalogue = std::make_shared<FileCatalogue>();
  EXPECT_EQ(ScanFolder(*catalogue, tree.path()), 0);
  auto pairs = std::make_shared<PairList>();
  pairs->Assign({ClassedRecord{0, 0, 0}, ClassedRecord{0, 1, 1}});  // as an earlier scan left it
  return {[catalogue, pairs, limits](ScanProgress& progress) {
            return FindDuplicatePairs(*catalogue, *pairs, &progress, limits);
          },
          [catalogue, pairs] { return Look(*catalogue, *pairs); },
          [catalogue, pairs, limits] {
            // The same pass without a stop finds the pair of every folder.
            ASSERT_EQ(FindDuplicatePairs(*catalogue, *pairs, nullptr, limits), 0);
            EXPECT_EQ(pairs->size(), 40);
          }};
}

PassUnderTest Pairing(TempTree& tree) {
  return PairingWith(tree, PairingLimits{});
}

PassUnderTest PairingInDiskOrder(TempTree& tree) {
  PairingLimits inDiskOrder;  // with threads issuing read-ahead while the stop comes
  inDiskOrder.threads = 4;
  inDiskOrder.alwaysInDiskOrder = true;
  return PairingWith(tree, inDiskOrder);
}

PassUnderTest DeletionCheck(TempTree& tree) {
  const std::string bytes = Pattern(std::size_t{4} << 20);
  const std::string doomed = tree.File("d/x", bytes);
  const std::string kept = tree.File("k/x", bytes);
  const std::string folder = tree.Path("d");
  PassUnderTest pass;
  pass.run = [doomed, kept](ScanProgress& progress) {
    const ActResult result = RemoveDuplicate(doomed, kept, &progress);
    return result.outcome == ActOutcome::kCancelled ? Cancelled : result.done() ? 0 : -1;
  };
  // Both files whole, and no aside name left in the folder of the one to delete.
  pass.look = [doomed, kept, folder] {
    std::string text = std::to_string(ContentOf(doomed).size()) + " " +
                       std::to_string(ContentOf(kept).size()) + " |";
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      text += " " + entry.path().filename().string();
    }
    return text;
  };
  return pass;
}

const StopCase kStopCases[] = {
    {"Walk", Walk},
    {"Pairing", Pairing},
    {"PairingInDiskOrder", PairingInDiskOrder},
    {"DeletionCheck", DeletionCheck},
};

class StopFromAnotherThread : public ::testing::TestWithParam<StopCase> {};

// The pass is held at its first check for a stop, the stop is asked for from this thread, and
// the pass goes on: it returns Cancelled within a second, and what it works on is as before.
TEST_P(StopFromAnotherThread, CancelsSoonAndLeavesItsOutputAsItWas) {
  TempTree tree;
  const PassUnderTest pass = GetParam().make(tree);
  const std::string before = pass.look();
  ScanProgress progress;
  HeldPass hold;
  progress.checkpoint = hold.Checkpoint();
  int result = -2;
  std::thread running([&] { result = pass.run(progress); });
  hold.WaitUntilHeld();
  progress.RequestStop();
  hold.Release();
  const auto stopped = std::chrono::steady_clock::now();
  running.join();
  EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(1));
  EXPECT_EQ(result, Cancelled);
  EXPECT_EQ(pass.look(), before);
  if (pass.afterwards) {
    pass.afterwards();
  }
}

INSTANTIATE_TEST_SUITE_P(Passes, StopFromAnotherThread, ::testing::ValuesIn(kStopCases),
                         [](const auto& info) { return std::string(info.param.name); });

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
  const SearchResult search = Search({tree.path()}, progress);
  EXPECT_EQ(search.walkOutcome, 0);
  EXPECT_EQ(search.pairingOutcome, 0);
  const FileCatalogue& catalogue = search.catalogue;
  const PairList& pairs = search.pairs;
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
