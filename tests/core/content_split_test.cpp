// SPDX-License-Identifier: GPL-3.0-or-later
// The reading stages one at a time on real files: groups of files that agree so far go in, the
// groups that still agree come out. Each stage reads only its own part of the files, keeps
// groups apart, leaves out files without a partner and files that vanished or changed size
// before it ran; read in slices by several threads, a set splits as when one thread reads it.
#include "content_split.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "candidate_sets.h"
#include "catalogue_record.h"
#include "posix_file.h"
#include "test_tree.h"

namespace quorvane {
namespace {

using testing::Flipped;
using testing::Pattern;
using testing::TempTree;

// 20,000 bytes: the first block is bytes 0 to 4095, the last block 15904 to 19999, the rest
// lies between them.
constexpr std::size_t kSize = 20000;
const std::string kBase = Pattern(kSize, 7);

using Stage = Groups (*)(ContentReader&, const CandidateSet&, Groups);
using Indices = std::vector<std::vector<int>>;  // groups by the files' places in the case

struct StageCase {
  const char* name;
  Stage stage;
  std::vector<std::string> contents;      // the files "f0", "f1", ...
  Indices in;                             // groups that agree so far
  std::function<void(TempTree&)> change;  // made after the walk, before the stage runs
  Indices out;
};

// One candidate set of the case's files, as the walk would leave it.
struct Fixture {
  TempTree tree;
  FileCatalogue catalogue;
  CandidateSets candidates;
  std::map<int, std::uint32_t> fileOf;  // place in the case -> file number
  std::map<std::uint32_t, int> placeOf;

  explicit Fixture(const std::vector<std::string>& contents) {
    for (std::size_t i = 0; i < contents.size(); ++i) {
      const std::string path = tree.File("f" + std::to_string(i), contents[i]);
      struct stat status {};
      EXPECT_EQ(::stat(path.c_str(), &status), 0);
      catalogue.InsertAfterCurrent(
          testing::Record("f" + std::to_string(i), tree.path(), status.st_size, IdOf(status)));
    }
    candidates = BuildCandidateSets(catalogue);
    for (std::uint32_t f = 0; f < candidates.fileCount(); ++f) {
      fileOf[candidates.firstRecord(f)] = f;
      placeOf[f] = candidates.firstRecord(f);
    }
  }

  Groups GroupsOf(const Indices& places) {
    Groups groups;
    for (const std::vector<int>& group : places) {
      Group files;
      for (const int place : group) {
        StageFile file;
        file.file = fileOf.at(place);
        files.push_back(std::move(file));
      }
      std::sort(files.begin(), files.end(),
                [](const StageFile& a, const StageFile& b) { return a.file < b.file; });
      groups.push_back(std::move(files));
    }
    return groups;
  }

  // Groups by places, each sorted, in a fixed order, so that cases need not know file numbers.
  Indices PlacesOf(const Groups& groups) {
    Indices places;
    for (const Group& group : groups) {
      std::vector<int> members;
      for (const StageFile& file : group) {
        members.push_back(placeOf.at(file.file));
      }
      std::sort(members.begin(), members.end());
      places.push_back(members);
    }
    std::sort(places.begin(), places.end());
    return places;
  }
};

void Cut(TempTree& tree, const std::string& name) {
  ASSERT_EQ(::truncate(tree.Path(name).c_str(), kSize - 1), 0);
}

const StageCase kCases[] = {
    {"FirstBlockSplitsByItsBytes",
     SplitByFirstBlock,
     {kBase, kBase, Flipped(kBase, 100), Flipped(kBase, 100), Flipped(kBase, 4095)},
     {{0, 1, 2, 3, 4}},
     nullptr,
     {{0, 1}, {2, 3}}},
    {"FirstBlockReadsNothingBeyondIt",
     SplitByFirstBlock,
     {kBase, Flipped(kBase, 4096), Flipped(kBase, 10000), Flipped(kBase, kSize - 1)},
     {{0, 1, 2, 3}},
     nullptr,
     {{0, 1, 2, 3}}},
    {"FirstBlockKeepsGroupsApart",
     SplitByFirstBlock,
     {kBase, kBase, kBase, kBase, kBase},
     {{0, 1}, {2, 3}, {4}},
     nullptr,
     {{0, 1}, {2, 3}}},
    {"FirstBlockOfSmallFilesIsAllOfThem",
     SplitByFirstBlock,
     {"same", "same", "diff", "same"},
     {{0, 1, 2, 3}},
     nullptr,
     {{0, 1, 3}}},
    {"FirstBlockLeavesOutAVanishedFile",
     SplitByFirstBlock,
     {kBase, kBase, kBase},
     {{0, 1, 2}},
     [](TempTree& t) { t.Remove("f1"); },
     {{0, 2}}},
    {"FirstBlockLeavesOutAFileOfAnotherSize",
     SplitByFirstBlock,
     {kBase, kBase},
     {{0, 1}},
     [](TempTree& t) { Cut(t, "f0"); },
     {}},
    {"LastBlockSplitsByItsBytes",
     SplitByLastBlock,
     {kBase, kBase, Flipped(kBase, 15904), Flipped(kBase, kSize - 1), Flipped(kBase, kSize - 1),
      Flipped(kBase, 15903), Flipped(kBase, 100)},
     {{0, 1, 2, 3, 4, 5, 6}},
     nullptr,
     {{0, 1, 5, 6}, {3, 4}}},
    {"LastBlockPassesFilesReadWhole",
     SplitByLastBlock,
     {"abc", "abc", "xyz", "xyz"},
     {{0, 1}, {2, 3}},
     nullptr,
     {{0, 1}, {2, 3}}},
    {"LastBlockLeavesOutAGrownFile",
     SplitByLastBlock,
     {kBase, kBase, kBase},
     {{0, 1, 2}},
     [](TempTree& t) { t.File("f2", kBase + "x"); },
     {{0, 1}}},
    {"LastBlockLeavesOutAVanishedFile",
     SplitByLastBlock,
     {kBase, kBase},
     {{0, 1}},
     [](TempTree& t) { t.Remove("f0"); },
     {}},
    {"RestSplitsByTheBytesBetweenTheBlocks",
     SplitByRest,
     {kBase, kBase, Flipped(kBase, 4096), Flipped(kBase, 10000), Flipped(kBase, 10000),
      Flipped(kBase, 15903), Flipped(kBase, 4095), Flipped(kBase, 15904)},
     {{0, 1, 2, 3, 4, 5, 6, 7}},
     nullptr,
     {{0, 1, 6, 7}, {3, 4}}},
    {"RestKeepsGroupsApart",
     SplitByRest,
     {kBase, kBase, Flipped(kBase, 100), Flipped(kBase, 100), Flipped(kBase, 9000)},
     {{0, 1}, {2, 3, 4}},
     nullptr,
     {{0, 1}, {2, 3}}},
    {"RestLeavesOutAFileCutShort",
     SplitByRest,
     {kBase, kBase, kBase},
     {{0, 1, 2}},
     [](TempTree& t) { Cut(t, "f1"); },
     {{0, 2}}},
    {"RestLeavesOutAVanishedFile",
     SplitByRest,
     {kBase, kBase, kBase},
     {{0, 1, 2}},
     [](TempTree& t) { t.Remove("f2"); },
     {{0, 1}}},
};

class StageCases : public ::testing::TestWithParam<StageCase> {};

TEST_P(StageCases, GroupsThatStillAgree) {
  const StageCase& c = GetParam();
  Fixture fixture(c.contents);
  ASSERT_EQ(fixture.candidates.sets.size(), 1U);
  if (c.change) {
    c.change(fixture.tree);
  }
  ScanProgress progress;
  ContentReader reader(fixture.catalogue, fixture.candidates, ReadBounds{}, progress);
  const Groups out = c.stage(reader, fixture.candidates.sets[0], fixture.GroupsOf(c.in));
  EXPECT_EQ(fixture.PlacesOf(out), c.out);
}

INSTANTIATE_TEST_SUITE_P(Stages, StageCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The stages one after another, as the pass runs them, with the files kept open between them:
// a file cut short after the first stage is left out at its next read.
TEST(ReadingStages, FileCutWhileHeldOpenIsLeftOut) {
  Fixture fixture({kBase, kBase, kBase, Flipped(kBase, 10)});
  const CandidateSet& set = fixture.candidates.sets[0];
  ScanProgress progress;
  ContentReader reader(fixture.catalogue, fixture.candidates, ReadBounds{}, progress);
  Groups groups = SplitByFirstBlock(reader, set, WholeSet(set));
  ASSERT_EQ(fixture.PlacesOf(groups), (Indices{{0, 1, 2}}));
  Cut(fixture.tree, "f1");
  groups = SplitByLastBlock(reader, set, std::move(groups));
  groups = SplitByRest(reader, set, std::move(groups));
  EXPECT_EQ(fixture.PlacesOf(groups), (Indices{{0, 2}}));
  EXPECT_EQ(progress.filesChanged.load(), 1);  // cut, not unreadable
  EXPECT_EQ(progress.filesUnreadable.load(), 0);
  // Every byte of the two copies, the first block of the others and what f1 still held.
  EXPECT_EQ(progress.compareRead.load(), 2 * static_cast<std::int64_t>(kSize) + 4096 + 4096 +
                                             static_cast<std::int64_t>(kSize) - 1 - 15904);
}

// 200 files in slices of at least 16, read by 4 threads: the same classes as one thread gives,
// also when only a few files stay open and blocks are small; every byte is read or skipped.
TEST(ReadingStages, ReadingInSlicesSplitsAsOneThreadDoes) {
  std::vector<std::string> contents;
  for (int i = 0; i < 200; ++i) {
    const std::size_t where[] = {0, 5000, 12000, kSize - 5};
    contents.push_back(i % 5 == 0 ? kBase : Flipped(kBase, where[i % 4] + i / 40));
  }
  Fixture fixture(contents);
  const CandidateSet& set = fixture.candidates.sets[0];
  const auto classes = [&](ContentReader& reader) {
    Groups groups = SplitByFirstBlock(reader, set, WholeSet(set));
    groups = SplitByLastBlock(reader, set, std::move(groups));
    std::vector<std::vector<std::uint32_t>> files;
    for (const Group& group : SplitByRest(reader, set, std::move(groups))) {
      files.emplace_back();
      for (const StageFile& file : group) {
        files.back().push_back(file.file);
      }
    }
    std::sort(files.begin(), files.end());
    return files;
  };
  ScanProgress alone;
  ContentReader one(fixture.catalogue, fixture.candidates, ReadBounds{}, alone);
  const auto expected = classes(one);
  ASSERT_GE(expected.size(), 4U);
  WorkerPool pool(4);
  for (const ReadBounds bounds : {ReadBounds{}, ReadBounds{5, 8192}}) {
    ScanProgress together;
    ContentReader many(fixture.catalogue, fixture.candidates, bounds, together, &pool);
    EXPECT_EQ(classes(many), expected);
    EXPECT_EQ(together.compareRead.load() + together.compareSkipped.load(),
              200 * static_cast<std::int64_t>(kSize));
  }
}

}  // namespace
}  // namespace quorvane
