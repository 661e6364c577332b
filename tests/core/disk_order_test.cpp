// SPDX-License-Identifier: GPL-3.0-or-later
// Reading in disk order on a real file system with known extents: an ext4 made in an image for
// the test, whose files are created in one order and written (each to disk before the next) in
// another, so that their data lies in neither name nor inode order. A file's place is its first
// extent as filefrag reports it; the read-ahead issues each device's requests in ascending
// places, one run per device (inode order where the file system cannot tell extents); where the
// bytes come fast, nothing beyond the first requests is asked; and the pass read in disk order,
// by several threads and beyond the open-file budget, gives the pairs that comparing every two
// files gives.
#include "disk_order.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "candidate_sets.h"
#include "catalogue_record.h"
#include "duplicate_pairing.h"
#include "loop_mount.h"
#include "physical_offset.h"
#include "posix_file.h"
#include "test_tree.h"
#include "walked_record.h"

namespace quorvane {
namespace {

using testing::AddAsWalked;
using testing::ContentOf;
using testing::FileSystemKind;
using testing::Flipped;
using testing::LoopMount;
using testing::Pattern;
using testing::TempTree;

constexpr int kFiles = 24;

// The byte offset on the device of a file's first extent, as filefrag (e2fsprogs) reports it:
// an account of the extents that does not go through the code under test. -1 when unknown.
long long FilefragOffset(const std::string& path) {
  FILE* pipe = ::popen(("filefrag -e -v '" + path + "' 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) {
    return -1;
  }
  long long blockSize = -1;
  long long block = -1;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    const std::string text(line);
    if (const auto at = text.find("blocks of "); at != std::string::npos) {
      blockSize = std::stoll(text.substr(at + 10));
    }
    // "   0:        0..       2:      34816..     34818:      3:   last,eof"
    std::istringstream fields(text);
    std::string index, logical, logicalEnd, physical;
    if (fields >> index >> logical >> logicalEnd >> physical && index == "0:" && block < 0) {
      block = std::stoll(physical);
    }
  }
  ::pclose(pipe);
  return blockSize > 0 && block >= 0 ? block * blockSize : -1;
}

// kFiles files of 3 to 6 blocks on a fresh ext4: created empty in name order, then written in
// a shuffled order, each synced before the next, so that their data lies in another order than
// their names and inodes. Copies among them, for the pass.
struct Ext4Tree {
  LoopMount mount{FileSystemKind::kExt4};
  std::vector<std::string> paths;  // in name order, f00 to f23

  // The file numbers in the order of their data on the device, by filefrag; empty when
  // filefrag cannot say.
  std::vector<int> OnDisk() const {
    std::vector<std::pair<long long, int>> byPlace;
    for (int i = 0; i < kFiles; ++i) {
      const long long offset = FilefragOffset(paths[static_cast<std::size_t>(i)]);
      if (offset < 0) {
        return {};
      }
      byPlace.emplace_back(offset, i);
    }
    std::sort(byPlace.begin(), byPlace.end());
    std::vector<int> order;
    for (const auto& [offset, i] : byPlace) {
      order.push_back(i);
    }
    return order;
  }

  std::string Content(int i) const {
    // Pairs of copies (f00 = f01, ...), the last four of one size differing at their ends.
    const int size = 4096 * (3 + (i / 2) % 4);
    if (i >= kFiles - 4) {
      return Flipped(Pattern(4096 * 5, 99),
                     static_cast<std::size_t>(4096 * 5 - 1 - (i - (kFiles - 4))));
    }
    return Pattern(static_cast<std::size_t>(size), static_cast<std::uint32_t>(1 + i / 2));
  }

  Ext4Tree() {
    if (!mount.mounted()) {
      return;
    }
    for (int i = 0; i < kFiles; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "/f%02d", i);
      paths.push_back(mount.path() + name);
      ::close(::open(paths.back().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
    }
    std::vector<int> written(kFiles);
    for (int i = 0; i < kFiles; ++i) {
      written[static_cast<std::size_t>(i)] = i;
    }
    std::shuffle(written.begin(), written.end(), std::mt19937(7));
    for (const int i : written) {
      const std::string bytes = Content(i);
      const int fd = ::open(paths[static_cast<std::size_t>(i)].c_str(), O_WRONLY);
      EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
      EXPECT_EQ(::fsync(fd), 0);
      ::close(fd);
    }
  }
};

// The files' places on ext4 are their first extents, as filefrag says; in another order than
// their names and inodes.
TEST(DiskOrder, PlacesAreTheFirstExtentsFilefragReports) {
  Ext4Tree tree;
  if (!tree.mount.mounted()) {
    GTEST_SKIP() << tree.mount.reason();
  }
  PlaceFinder finder;
  std::vector<std::uint64_t> inodes;
  for (int i = 0; i < kFiles; ++i) {
    const std::string& path = tree.paths[static_cast<std::size_t>(i)];
    const OpenedFile opened = OpenForReading(path);
    ASSERT_EQ(opened.error, 0) << path;
    std::uint64_t physical = 0;
    ASSERT_EQ(FirstExtentOffset(opened.handle.get(), physical), 0) << path;
    const long long expected = FilefragOffset(path);
    if (expected < 0) {
      GTEST_SKIP() << "filefrag (e2fsprogs) gave no extents for " << path;
    }
    EXPECT_EQ(physical, static_cast<std::uint64_t>(expected)) << path;
    EXPECT_EQ(finder.PlaceOf(opened.handle.get(), IdOf(opened.status)), physical) << path;
    inodes.push_back(opened.status.st_ino);
  }
  // Else the order tests below could not tell places from names or inodes.
  std::vector<int> names(kFiles);
  for (int i = 0; i < kFiles; ++i) {
    names[static_cast<std::size_t>(i)] = i;
  }
  EXPECT_TRUE(std::is_sorted(inodes.begin(), inodes.end()));
  EXPECT_NE(tree.OnDisk(), names);
}

// Where the file system cannot tell extents (tmpfs), the place is the inode number, and the
// question is not asked again on that device.
TEST(DiskOrder, WithoutExtentsThePlaceIsTheInode) {
  if (::access("/dev/shm", W_OK) != 0) {
    GTEST_SKIP() << "no /dev/shm to write to";
  }
  TempTree tree("/dev/shm");
  const std::string path = tree.File("a", Pattern(5000));
  const OpenedFile opened = OpenForReading(path);
  ASSERT_EQ(opened.error, 0);
  std::uint64_t physical = 0;
  const int error = FirstExtentOffset(opened.handle.get(), physical);
  if (error == 0) {
    GTEST_SKIP() << "this kernel's tmpfs tells extents";
  }
  EXPECT_TRUE(NoExtentsOnFileSystem(error)) << error;
  PlaceFinder finder;
  EXPECT_EQ(finder.PlaceOf(opened.handle.get(), IdOf(opened.status)), opened.status.st_ino);
  EXPECT_EQ(finder.PlaceOf(-1, IdOf(opened.status)), opened.status.st_ino);  // not asked
}

// Files on two devices in one read-ahead: one run per device, each in ascending place and,
// within a file, ascending offset; ext4's in the order of the files' data, tmpfs's by inode.
TEST(DiskOrder, EachDeviceIsIssuedInAscendingPlaces) {
  Ext4Tree tree;
  if (!tree.mount.mounted()) {
    GTEST_SKIP() << tree.mount.reason();
  }
  TempTree shm(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "");
  FileCatalogue catalogue;
  // Interleaved: ext4 files in name order, each after a tmpfs file of the same size.
  std::vector<std::string> others;
  for (int i = 0; i < kFiles; ++i) {
    const std::string content = tree.Content(i);
    others.push_back(shm.File("o" + std::to_string(kFiles - i), content));
    AddAsWalked(catalogue, others.back());
    AddAsWalked(catalogue, tree.paths[static_cast<std::size_t>(i)]);
  }
  const CandidateSets candidates = BuildCandidateSets(catalogue);
  std::vector<StageFile> files(candidates.fileCount());
  std::vector<AheadRead> reads;
  for (const CandidateSet& set : candidates.sets) {
    for (std::uint32_t f = set.filesBegin; f < set.filesEnd; ++f) {
      files[f].file = f;
      // Two reads of one file: the later offset goes after the earlier.
      reads.push_back(AheadRead{&files[f], set.size, 4096, 4096});
      reads.push_back(AheadRead{&files[f], set.size, 0, 4096});
    }
  }
  std::atomic<std::ptrdiff_t> budget(1000);
  WorkerPool pool(4);
  ScanProgress progress;
  const ReadAhead ahead(catalogue, candidates, budget, pool, reads, progress,
                        ReadAhead::Probe::kNone);
  EXPECT_FALSE(ahead.keptUp());

  struct stat ext4 {
  }, tmp{};
  ASSERT_EQ(::stat(tree.mount.path().c_str(), &ext4), 0);
  ASSERT_EQ(::stat(shm.path().c_str(), &tmp), 0);
  const auto nameOf = [&](std::uint32_t f) { return catalogue[candidates.firstRecord(f)].name; };
  const std::vector<int> onDisk = tree.OnDisk();
  if (onDisk.empty()) {
    GTEST_SKIP() << "filefrag (e2fsprogs) gave no extents";
  }
  std::vector<std::string> expected;
  for (const int i : onDisk) {
    char name[16];
    std::snprintf(name, sizeof name, "f%02d", i);
    expected.push_back(std::string(name) + "@0");
    expected.push_back(std::string(name) + "@4096");
  }
  std::vector<std::string> issued;
  for (const auto& [f, offset] : ahead.Requests(ext4.st_dev)) {
    issued.push_back(nameOf(f) + "@" + std::to_string(offset));
  }
  EXPECT_EQ(issued, expected);
  if (tmp.st_dev != ext4.st_dev) {
    std::vector<std::pair<std::uint64_t, std::int64_t>> inodes;
    for (const auto& [f, offset] : ahead.Requests(tmp.st_dev)) {
      inodes.emplace_back(candidates.id(catalogue, f).inode, offset);
    }
    EXPECT_EQ(inodes.size(), 2U * kFiles);
    EXPECT_TRUE(std::is_sorted(inodes.begin(), inodes.end()));
  }
  for (const StageFile& file : files) {
    ahead.WaitFor(file);  // every request issued: returns
    EXPECT_TRUE(file.handle.valid());
  }
}

// With one thread and two open files per thread, nearly every file is beyond the open-file
// budget: each is still placed by its first extent while it is open to be asked, and closed
// again, so that the stage reads every file in the order of its data on the disk (not of its
// inode, which says nothing on a tree written in another order than it was made).
TEST(DiskOrder, FilesBeyondTheOpenFileBudgetArePlacedByTheirExtents) {
  Ext4Tree tree;
  if (!tree.mount.mounted()) {
    GTEST_SKIP() << tree.mount.reason();
  }
  const std::vector<int> onDisk = tree.OnDisk();
  if (onDisk.empty()) {
    GTEST_SKIP() << "filefrag (e2fsprogs) gave no extents";
  }
  FileCatalogue catalogue;
  for (const std::string& path : tree.paths) {
    AddAsWalked(catalogue, path);
  }
  const CandidateSets candidates = BuildCandidateSets(catalogue);
  ASSERT_EQ(candidates.fileCount(), static_cast<std::uint32_t>(kFiles));
  std::vector<StageFile> files(candidates.fileCount());
  std::vector<AheadRead> reads;
  for (const CandidateSet& set : candidates.sets) {
    for (std::uint32_t f = set.filesBegin; f < set.filesEnd; ++f) {
      files[f].file = f;
      reads.push_back(AheadRead{&files[f], set.size, 0, 4096});
    }
  }
  constexpr std::ptrdiff_t kBudget = 2;  // one thread, two open files each
  std::atomic<std::ptrdiff_t> budget(kBudget);
  WorkerPool pool(1);
  ScanProgress progress;
  const ReadAhead ahead(catalogue, candidates, budget, pool, reads, progress,
                        ReadAhead::Probe::kNone);
  const std::size_t open = static_cast<std::size_t>(std::count_if(
      files.begin(), files.end(), [](const StageFile& file) { return file.handle.valid(); }));
  EXPECT_EQ(open, static_cast<std::size_t>(kBudget));
  std::vector<std::string> expected;
  for (const int i : onDisk) {
    char name[16];
    std::snprintf(name, sizeof name, "f%02d", i);
    expected.emplace_back(name);
  }
  std::vector<std::string> issued;
  for (const auto& [f, offset] : ahead.Requests(candidates.id(catalogue, 0).device)) {
    issued.push_back(catalogue[candidates.firstRecord(f)].name);
  }
  EXPECT_EQ(issued, expected);
  for (const StageFile& file : files) {
    std::uint64_t physical = 0;
    const OpenedFile opened =
        OpenForReading(FullPath(catalogue[candidates.firstRecord(file.file)]));
    ASSERT_EQ(opened.error, 0);
    ASSERT_EQ(FirstExtentOffset(opened.handle.get(), physical), 0);
    EXPECT_EQ(file.place, physical);
  }
}

// Files whose bytes are in the page cache: the first requests come back fast, so the rest is
// neither placed nor issued (the readers read it as they go). Timed, so tried a few times on a
// busy machine.
TEST(DiskOrder, WhereTheBytesComeFastNothingMoreIsAsked) {
  TempTree tree;
  FileCatalogue catalogue;
  const std::size_t count = ReadAhead::kProbeRequests + 64;
  for (std::size_t i = 0; i < count; ++i) {
    AddAsWalked(catalogue,
                tree.File("f" + std::to_string(i), Pattern(300, static_cast<std::uint32_t>(i))));
  }
  const CandidateSets candidates = BuildCandidateSets(catalogue);
  ASSERT_EQ(candidates.fileCount(), count);
  bool keptUp = false;
  for (int attempt = 0; attempt < 5 && !keptUp; ++attempt) {
    std::vector<StageFile> files(count);
    std::vector<AheadRead> reads;
    for (std::uint32_t f = 0; f < count; ++f) {
      files[f].file = f;
      reads.push_back(AheadRead{&files[f], 300, 0, 300});
    }
    std::atomic<std::ptrdiff_t> budget(static_cast<std::ptrdiff_t>(count));
    WorkerPool pool(2);
    ScanProgress progress;
    const ReadAhead ahead(catalogue, candidates, budget, pool, reads, progress);
    keptUp = ahead.keptUp();
    if (keptUp) {
      const std::size_t unplaced = static_cast<std::size_t>(
          std::count_if(files.begin(), files.end(), [](const StageFile& file) {
            return file.place == StageFile::kUnplaced && !file.handle.valid();
          }));
      EXPECT_EQ(unplaced, count - ReadAhead::kProbeRequests);
      EXPECT_EQ(ahead.Requests(candidates.id(catalogue, 0).device).size(),
                ReadAhead::kProbeRequests);
    }
  }
  EXPECT_TRUE(keptUp) << "cached bytes never came back fast in five tries";
}

// The pass read in disk order throughout: by four threads and one, with two files open per
// thread (most files opened anew for each read), small buffers and a set read by all threads
// together, it gives the pairs that comparing every two files gives, and those of the pass's
// own choice.
TEST(DiskOrder, ThePassInDiskOrderGivesThePairsOfEveryTwoFiles) {
  Ext4Tree tree;
  if (!tree.mount.mounted()) {
    GTEST_SKIP() << tree.mount.reason();
  }
  FileCatalogue catalogue;
  for (const std::string& path : tree.paths) {
    AddAsWalked(catalogue, path);
  }
  std::vector<std::pair<std::int32_t, std::int32_t>> expected;
  for (std::int32_t i = 0; i < catalogue.size(); ++i) {
    for (std::int32_t j = i + 1; j < catalogue.size(); ++j) {
      if (catalogue[i].size == catalogue[j].size &&
          ContentOf(FullPath(catalogue[i])) == ContentOf(FullPath(catalogue[j]))) {
        expected.emplace_back(i, j);
      }
    }
  }
  ASSERT_EQ(expected.size(), static_cast<std::size_t>(kFiles / 2 - 2));
  const auto pairsOf = [&](const PairingLimits& limits) {
    PairList pairs;
    EXPECT_EQ(FindDuplicatePairs(catalogue, pairs, nullptr, limits), 0);
    std::vector<std::pair<std::int32_t, std::int32_t>> out;
    for (std::int64_t k = 0; k < pairs.size(); ++k) {
      out.emplace_back(pairs[k].firstPos, pairs[k].secondPos);
    }
    return out;
  };
  const struct {
    const char* what;
    PairingLimits limits;
  } cases[] = {
      {"the pass's own choice", {}},
      {"one thread", {1, 0, 0, 0, true}},
      {"four threads", {4, 0, 0, 0, true}},
      {"two open files per thread, small buffers", {4, 2, 4096, 0, true}},
      {"sets read by all threads together", {4, 2, 4096, 2, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(pairsOf(c.limits), expected);
  }
}

}  // namespace
}  // namespace quorvane
