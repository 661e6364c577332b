// SPDX-License-Identifier: GPL-3.0-or-later
// FindDuplicatePairs on real trees: which records pair and in what order, one file reached twice
// (hard and symbolic links), files changed after the walk, differences at block boundaries,
// large sets (more files than may stay open, more than fit the buffers), what the pass reads,
// and agreement with comparing every two records on a mixed tree.
#include "duplicate_pairing.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "catalogue_record.h"
#include "folder_walk.h"
#include "held_pass.h"
#include "posix_file.h"
#include "test_tree.h"
#include "walked_record.h"

namespace quorvane {
namespace {

using testing::AddAsWalked;
using testing::AsUnprivileged;
using testing::ContentOf;
using testing::Flipped;
using testing::HeldPass;
using testing::Pattern;
using testing::TempTree;

// A record with the given fields, for entries the walk would list differently.
void AddAs(FileCatalogue& catalogue, const std::string& path, std::int64_t size, FileId id) {
  const auto slash = path.rfind('/');
  catalogue.InsertAfterCurrent(testing::Record(std::string_view(path).substr(slash + 1),
                                               std::string_view(path).substr(0, slash), size, id));
}

FileCatalogue CatalogueOf(const std::vector<std::string>& paths) {
  FileCatalogue catalogue;
  for (const std::string& path : paths) {
    AddAsWalked(catalogue, path);
  }
  return catalogue;
}

// A pair as the tests compare it: its two positions and the name of its later file.
using NamedPair = std::tuple<std::int32_t, std::int32_t, std::string>;

std::vector<NamedPair> PairsOf(const FileCatalogue& catalogue, ScanProgress* stats = nullptr,
                               const PairingLimits& limits = {}) {
  PairList pairs;
  pairs.Assign({{0, 0, 0}, {0, 1, 1}});  // left over from an earlier scan
  FindDuplicatePairs(catalogue, pairs, stats, limits);
  std::vector<NamedPair> out;
  for (std::int64_t i = 0; i < pairs.size(); ++i) {
    const Pair p = pairs[i];
    out.emplace_back(p.firstPos, p.secondPos, catalogue[p.secondPos].name);
  }
  return out;
}

// Every pair of positions i < j, in order, whose files are two different files of equal length
// and equal bytes: what the pass must give, found the slow, obvious way.
std::vector<NamedPair> PairwisePairs(const FileCatalogue& catalogue) {
  std::vector<std::string> contents;
  for (std::int32_t i = 0; i < catalogue.size(); ++i) {
    contents.push_back(ContentOf(FullPath(catalogue[i])));
  }
  std::vector<NamedPair> out;
  for (std::int32_t i = 0; i < catalogue.size(); ++i) {
    for (std::int32_t j = i + 1; j < catalogue.size(); ++j) {
      const FileRecord& a = catalogue[i];
      const FileRecord& b = catalogue[j];
      if (a.size > 0 && a.size == b.size && a.id != b.id &&
          contents[static_cast<std::size_t>(i)] == contents[static_cast<std::size_t>(j)]) {
        out.emplace_back(i, j, b.name);
      }
    }
  }
  return out;
}

// Plain files (path and content, in catalogue order) and the pairs they give: every two of a
// group, ordered by position, never empty files, never files of another size or content.
TEST(FindDuplicatePairs, PlainFilesGiveTheirPairsInOrder) {
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<NamedPair> expected;
  } cases[] = {
      {"empty catalogue", {}, {}},
      {"one file", {{"a", "x"}}, {}},
      {"empty files never pair", {{"a", ""}, {"b", ""}}, {}},
      {"group of three gives every pair in order",
       {{"a", "same"}, {"b", "same"}, {"sub/c", "same"}},
       {{0, 1, "b"}, {0, 2, "c"}, {1, 2, "c"}}},
      {"interleaved groups are ordered by position",
       {{"a1", "first"}, {"b1", "other"}, {"a2", "first"}, {"b2", "other"}},
       {{0, 2, "a2"}, {1, 3, "b2"}}},
      {"other size between copies, and different content",
       {{"a", "copy"}, {"x", "longer"}, {"b", "copy"}, {"c", "cop!"}},
       {{0, 2, "b"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree tree;
    std::vector<std::string> paths;
    for (const auto& [path, content] : c.files) {
      paths.push_back(tree.File(path, content));
    }
    EXPECT_EQ(PairsOf(CatalogueOf(paths)), c.expected);
  }
}

// A hard link is the same file under a second name: never a pair with itself, but each name
// pairs with a real copy.
TEST(FindDuplicatePairs, HardLinksPairWithCopiesButNotWithEachOther) {
  TempTree tree;
  const std::string a = tree.File("a", Pattern(20000, 1));
  const std::string b = tree.File("b", Pattern(20000, 1));
  const std::string link = tree.HardLink("a", "a-link");
  EXPECT_EQ(PairsOf(CatalogueOf({a, link})), std::vector<NamedPair>{});
  EXPECT_EQ(PairsOf(CatalogueOf({a, link, b})), (std::vector<NamedPair>{{0, 2, "b"}, {1, 2, "b"}}));
  ScanProgress stats;
  EXPECT_EQ(PairsOf(CatalogueOf({a, b, link}), &stats),
            (std::vector<NamedPair>{{0, 1, "b"}, {1, 2, "a-link"}}));
  EXPECT_EQ(stats.compareRead.load(), 2 * 20000);  // the linked file is read once
}

TEST(FindDuplicatePairs, SymbolicLinkIsNoPairWithItsTarget) {
  TempTree tree;
  const std::string target = tree.File("target", "linked content");
  const std::string link = tree.Link("../target", "sub/link");
  EXPECT_EQ(PairsOf(CatalogueOf({target, link})), std::vector<NamedPair>{});
  const std::string copy = tree.File("copy", "linked content");
  EXPECT_EQ(PairsOf(CatalogueOf({target, link, copy})),
            (std::vector<NamedPair>{{0, 2, "copy"}, {1, 2, "copy"}}));
}

// Records whose id the walk could not learn are looked up again; two of them naming one file
// are still one file.
TEST(FindDuplicatePairs, UnknownIdsAreLookedUp) {
  TempTree tree;
  const std::string a = tree.File("a", "content");
  const std::string b = tree.File("b", "content");
  FileCatalogue catalogue;
  AddAs(catalogue, a, 7, FileId{});
  AddAs(catalogue, b, 7, FileId{});
  AddAs(catalogue, a, 7, FileId{});
  AddAs(catalogue, tree.Path("gone"), 7, FileId{});
  EXPECT_EQ(PairsOf(catalogue), (std::vector<NamedPair>{{0, 1, "b"}, {1, 2, "a"}}));
}

TEST(FindDuplicatePairs, FifoListedWithASizeIsNoPair) {
  TempTree tree;
  const std::string a = tree.File("a", 100, 'x');
  const std::string fifo = tree.Fifo("fifo");
  const std::string fifo2 = tree.Fifo("fifo2");
  struct stat status {};
  ASSERT_EQ(::stat(fifo.c_str(), &status), 0);
  FileCatalogue catalogue;
  AddAsWalked(catalogue, a);
  AddAs(catalogue, fifo, 100, IdOf(status));
  ASSERT_EQ(::stat(fifo2.c_str(), &status), 0);
  AddAs(catalogue, fifo2, 100, IdOf(status));
  EXPECT_EQ(PairsOf(catalogue), std::vector<NamedPair>{});
}

// The sparse file of 4 GiB + 100 bytes starts with the 100 bytes of its neighbour: different
// lengths, no pair, even when its record claims 100 bytes (as a length cut to 32 bits would).
TEST(FindDuplicatePairs, SparseHugeFileIsNoCopyOfASmallOne) {
  TempTree tree;
  const std::string small = tree.File("small", 100, 0);
  const std::string huge = tree.Sparse("huge", (std::int64_t{1} << 32) + 100);
  EXPECT_EQ(PairsOf(CatalogueOf({small, huge})), std::vector<NamedPair>{});
  FileCatalogue catalogue;
  AddAsWalked(catalogue, small);
  struct stat status {};
  ASSERT_EQ(::stat(huge.c_str(), &status), 0);
  AddAs(catalogue, huge, 100, IdOf(status));
  ScanProgress stats;
  EXPECT_EQ(PairsOf(catalogue, &stats), std::vector<NamedPair>{});
  EXPECT_EQ(stats.sizeGroups.load(), 1);
}

struct ChangeCase {
  const char* name;
  std::function<void(TempTree&, const std::string& content)> change;  // applied to "b"
};

// What happens to "b" between the walk and the pairing pass. Every change leaves no pair, even
// where the bytes that were compared would agree.
const ChangeCase kChanges[] = {
    {"CutShort", [](TempTree& t, const std::string& c) { t.File("b", c.substr(0, c.size() - 1)); }},
    {"Grown", [](TempTree& t, const std::string& c) { t.File("b", c + "x"); }},
    {"Removed", [](TempTree& t, const std::string&) { t.Remove("b"); }},
    {"ReplacedByFolder",
     [](TempTree& t, const std::string&) {
       t.Remove("b");
       t.Folder("b");
     }},
    {"ReplacedByFifo",
     [](TempTree& t, const std::string&) {
       t.Remove("b");
       t.Fifo("b");
     }},
    {"ReplacedByAnotherFile",
     [](TempTree& t, const std::string& c) {
       t.File("b.new", c);
       ASSERT_EQ(::rename(t.Path("b.new").c_str(), t.Path("b").c_str()), 0);
     }},
    {"ReplacedByLinkToTheOther",
     [](TempTree& t, const std::string&) {
       t.Remove("b");
       t.HardLink("a", "b");
     }},
};

class ChangedAfterWalk : public ::testing::TestWithParam<std::tuple<ChangeCase, std::size_t>> {};

TEST_P(ChangedAfterWalk, FileThatChangedPairsWithNothing) {
  const auto& [change, size] = GetParam();
  TempTree tree;
  const std::string content = Pattern(size, 3);
  const FileCatalogue catalogue =
      CatalogueOf({tree.File("a", content), tree.File("b", content), tree.File("c", "other")});
  ASSERT_EQ(PairsOf(catalogue).size(), 1U);
  change.change(tree, content);
  EXPECT_EQ(PairsOf(catalogue), std::vector<NamedPair>{});
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangedAfterWalk,
                         ::testing::Combine(::testing::ValuesIn(kChanges),
                                            ::testing::Values(100, 300000)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::to_string(std::get<1>(info.param));
                         });

TEST(FindDuplicatePairs, UnreadableFilePairsWithNothing) {
  TempTree tree;
  ASSERT_EQ(::chmod(tree.path().c_str(), 0755), 0);
  const FileCatalogue catalogue =
      CatalogueOf({tree.File("a", "same"), tree.File("b", "same"), tree.File("c", "same")});
  tree.Chmod("b", 0);
  EXPECT_EQ(AsUnprivileged([&] {
              PairList pairs;
              ScanProgress progress;
              FindDuplicatePairs(catalogue, pairs, &progress);
              const bool right = pairs.size() == 1 && pairs[0].firstPos == 0 &&
                                 pairs[0].secondPos == 2 && catalogue[2].name == "c";
              // Told as unreadable, not as changed since the walk.
              const bool told =
                  progress.filesUnreadable.load() == 1 && progress.filesChanged.load() == 0;
              return right && told ? 0 : 1;
            }),
            0);
}

class DifferenceBySize : public ::testing::TestWithParam<std::size_t> {};

// One flipped byte at the start, the end, the middle and on both sides of the sampled blocks:
// only the true copy pairs. The flipped files also differ from each other.
TEST_P(DifferenceBySize, OnlyTheTrueCopyPairs) {
  const std::size_t size = GetParam();
  TempTree tree;
  const std::string base = Pattern(size, 5);
  std::vector<std::string> paths = {tree.File("base", base)};
  std::vector<std::size_t> places = {0, 1, size / 2, size - 2, size - 1};
  for (const std::size_t at : {std::size_t{4095}, std::size_t{4096}, size - 4097, size - 4096}) {
    if (at < size) {
      places.push_back(at);
    }
  }
  std::sort(places.begin(), places.end());
  places.erase(std::unique(places.begin(), places.end()), places.end());
  for (std::size_t i = 0; i < places.size(); ++i) {
    paths.push_back(tree.File("flip" + std::to_string(i), Flipped(base, places[i])));
  }
  paths.push_back(tree.File("copy", base));
  const FileCatalogue catalogue = CatalogueOf(paths);
  const auto copyPos = static_cast<std::int32_t>(paths.size() - 1);
  EXPECT_EQ(PairsOf(catalogue), (std::vector<NamedPair>{{0, copyPos, "copy"}}));
  EXPECT_EQ(PairsOf(catalogue, nullptr, PairingLimits{.threads = 1}),
            (std::vector<NamedPair>{{0, copyPos, "copy"}}));
}

INSTANTIATE_TEST_SUITE_P(Sizes, DifferenceBySize,
                         ::testing::Values(4095, 4096, 4097, 8192, 8193, 10'000'000));

TEST(FindDuplicatePairs, ReadsEachCandidateByteAtMostOnce) {
  TempTree tree;
  const std::size_t size = 1'000'000;
  const std::string base = Pattern(size, 9);
  ScanProgress stats;
  const FileCatalogue catalogue =
      CatalogueOf({tree.File("a", base), tree.File("b", base), tree.File("c", Flipped(base, 10)),
                   tree.File("d", Flipped(base, size / 2)), tree.File("alone", "size of its own")});
  EXPECT_EQ(PairsOf(catalogue, &stats), (std::vector<NamedPair>{{0, 1, "b"}}));
  EXPECT_EQ(stats.sizeGroups.load(), 1);
  EXPECT_GT(stats.compareRead.load(), 0);
  EXPECT_LE(stats.compareRead.load(), 4 * static_cast<std::int64_t>(size));
  // c differs in its first block and is read no further than that block.
  EXPECT_LE(stats.compareRead.load(), 3 * static_cast<std::int64_t>(size) + 4096);
}

// 300 copies: every one of the 44850 pairs, in order, also when far fewer files may stay open
// than the set has and the buffers only allow small samples and chunks.
TEST(FindDuplicatePairs, LargeSetGivesAllPairsWithinTightLimits) {
  TempTree tree;
  const std::string content = Pattern(20000, 11);
  std::vector<std::string> paths;
  for (int i = 0; i < 300; ++i) {
    paths.push_back(tree.File("d" + std::to_string(i % 7) + "/f" + std::to_string(i), content));
  }
  const FileCatalogue catalogue = CatalogueOf(paths);
  std::vector<NamedPair> expected;
  for (std::int32_t i = 0; i < 300; ++i) {
    for (std::int32_t j = i + 1; j < 300; ++j) {
      expected.emplace_back(i, j, "f" + std::to_string(j));
    }
  }
  ScanProgress stats;
  EXPECT_EQ(PairsOf(catalogue, &stats), expected);
  EXPECT_EQ(stats.compareRead.load(), 300 * 20000);
  EXPECT_EQ(PairsOf(catalogue, &stats, PairingLimits{.openFilesPerThread = 8}), expected);
  EXPECT_EQ(stats.compareRead.load(), 300 * 20000);
  EXPECT_EQ(PairsOf(catalogue, &stats,
                    PairingLimits{.threads = 2, .openFilesPerThread = 1, .memoryPerThread = 4096}),
            expected);
  EXPECT_EQ(stats.compareRead.load(), 300 * 20000);
}

// The real limit on open files: a child process allowed 64 descriptors still pairs a set of
// 300 files of one size.
TEST(FindDuplicatePairs, SetLargerThanTheOpenFileLimit) {
  TempTree tree;
  std::vector<std::string> paths;
  for (int i = 0; i < 300; ++i) {
    // Three contents, so that the set splits only in the middle of the files.
    std::string content = Pattern(50000, 13);
    content[25000] = static_cast<char>('a' + i % 3);
    paths.push_back(tree.File("f" + std::to_string(i), content));
  }
  const FileCatalogue catalogue = CatalogueOf(paths);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    struct rlimit limit = {64, 64};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
      ::_exit(2);
    }
    PairList pairs;
    FindDuplicatePairs(catalogue, pairs);
    bool right = pairs.size() == 3 * (100 * 99 / 2);
    for (std::int64_t i = 0; right && i < pairs.size(); ++i) {
      right = (pairs[i].firstPos - pairs[i].secondPos) % 3 == 0 &&
              (i == 0 || pairs[i - 1].firstPos < pairs[i].firstPos ||
               (pairs[i - 1].firstPos == pairs[i].firstPos &&
                pairs[i - 1].secondPos < pairs[i].secondPos));
    }
    ::_exit(right ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A mixed tree: many sizes, sets of more than a few members that split in the sample and in the
// middle, hard links, links and empty files. The pass must give exactly what comparing every
// two records gives, whatever the number of threads.
TEST(FindDuplicatePairs, AgreesWithComparingEveryTwoRecords) {
  TempTree tree;
  std::vector<std::string> paths;
  std::uint32_t x = 99;
  for (int i = 0; i < 160; ++i) {
    x = x * 1664525U + 1013904223U;
    const std::size_t size = (x >> 8) % 3 == 0 ? 0 : 9000 + 3000 * ((x >> 12) % 3);
    std::string content = Pattern(size, 1);
    if (size > 0) {
      const std::size_t where[] = {0, size / 2, size - 1};
      content[where[(x >> 16) % 3]] = static_cast<char>('0' + (x >> 20) % 4);
    }
    const std::string name = "d" + std::to_string(i % 9) + "/f" + std::to_string(i);
    paths.push_back(tree.File(name, content));
    if (i % 23 == 0) {
      paths.push_back(tree.HardLink(name, name + "-hard"));
    }
    if (i % 31 == 0) {
      paths.push_back(tree.Link("../" + name, "links/l" + std::to_string(i)));
    }
  }
  const FileCatalogue catalogue = CatalogueOf(paths);
  const std::vector<NamedPair> expected = PairwisePairs(catalogue);
  ASSERT_GT(expected.size(), 100U);
  EXPECT_EQ(PairsOf(catalogue), expected);
  EXPECT_EQ(PairsOf(catalogue, nullptr, PairingLimits{.threads = 1}), expected);
  EXPECT_EQ(PairsOf(catalogue, nullptr,
                    PairingLimits{.threads = 3, .openFilesPerThread = 2, .memoryPerThread = 2048}),
            expected);
}

// More distinct contents in one set than are told apart by memcmp alone: twenty contents of
// one size, three copies each, ten differing in the first block and ten only in the middle.
TEST(FindDuplicatePairs, ManyDistinctContentsOfOneSize) {
  TempTree tree;
  const std::size_t size = 50000;
  std::vector<std::string> paths;
  for (int i = 0; i < 60; ++i) {
    const int variant = i % 20;
    std::string content = Pattern(size, 17);
    content[variant < 10 ? 100 : size / 2] = static_cast<char>('A' + variant);
    paths.push_back(tree.File("f" + std::to_string(i), content));
  }
  const FileCatalogue catalogue = CatalogueOf(paths);
  const std::vector<NamedPair> expected = PairwisePairs(catalogue);
  ASSERT_EQ(expected.size(), 20U * 3U);
  EXPECT_EQ(PairsOf(catalogue), expected);
  EXPECT_EQ(PairsOf(catalogue, nullptr, PairingLimits{.openFilesPerThread = 3}), expected);
}

// The catalogue as the walk really leaves it: a hard link, a link to a file and a link to a
// folder each reach a file a second time, and only true copies pair.
TEST(FindDuplicatePairs, AfterARealWalk) {
  TempTree tree;
  tree.File("one/a", Pattern(9000, 21));
  tree.File("two/b", Pattern(9000, 21));
  tree.File("two/c", Pattern(9000, 22));
  tree.HardLink("one/a", "one/a-hard");
  tree.Link("../two/c", "one/c-link");
  tree.Link("two", "two-link");
  tree.File("empty1", "");
  tree.File("empty2", "");
  FileCatalogue catalogue;
  ASSERT_EQ(ScanFolder(catalogue, tree.path()), 0);
  ASSERT_EQ(catalogue.size(), 9);
  const std::vector<NamedPair> expected = PairwisePairs(catalogue);
  EXPECT_EQ(expected.size(), 4U);  // a and a-hard, each with b and with b through two-link
  EXPECT_EQ(PairsOf(catalogue), expected);
}

TEST(FindDuplicatePairs, StatsCountSharedSizesOfDistinctFiles) {
  TempTree tree;
  ScanProgress stats;
  const FileCatalogue catalogue =
      CatalogueOf({tree.File("a", "12345"), tree.File("b", "abcde"), tree.File("c", "xy"),
                   tree.HardLink("c", "c2"), tree.File("d", ""), tree.File("e", "")});
  EXPECT_EQ(PairsOf(catalogue, &stats), std::vector<NamedPair>{});
  EXPECT_EQ(stats.sizeGroups.load(), 1);  // size 5; c and c2 are one file, empty files never count
  EXPECT_EQ(stats.compareRead.load(), 10);
}

// Memory that runs out during the pass gives ENOMEM and leaves the pairs as they were, rather
// than ending the process. (The sanitizers' runtime does not run under an address-space limit.)
#if !defined(__SANITIZE_ADDRESS__)
TEST(FindDuplicatePairs, MemoryRunningOutGivesEnomemAndKeepsThePairs) {
  FileCatalogue catalogue;
  for (std::uint64_t i = 0; i < 400000; ++i) {
    AddAs(catalogue, "/nowhere/f" + std::to_string(i), 100, FileId{1, i + 1});
  }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    PairList pairs;
    pairs.Assign({{0, 0, 0}, {0, 1, 1}});
    // What the process maps now, and barely more: the pass's first arrays cannot be had.
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    const rlim_t bytes = static_cast<rlim_t>(pages) * ::sysconf(_SC_PAGESIZE) + (1 << 20);
    struct rlimit limit = {bytes, bytes};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) {
      ::_exit(2);
    }
    const int outcome = FindDuplicatePairs(catalogue, pairs);
    ::_exit(outcome == ENOMEM && pairs.size() == 1 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the pass ended the process (signal " << WTERMSIG(status)
                                 << ")";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

// Sets read by all threads together, in slices (every set counts as large here): the same
// pairs as comparing every two records, for several shapes of slices and bounds.
TEST(FindDuplicatePairs, SetsReadTogetherAgreeWithComparingEveryTwoRecords) {
  TempTree tree;
  std::vector<std::string> paths;
  for (int i = 0; i < 120; ++i) {
    const std::size_t size = 9000 + 3000 * (i % 2);
    std::string content = Pattern(size, 31);
    const std::size_t where[] = {0, 20, size / 2, size - 1};
    if (i % 6 != 0) {
      content[where[i % 4]] = static_cast<char>('a' + i % 3);
    }
    paths.push_back(tree.File("d" + std::to_string(i % 5) + "/f" + std::to_string(i), content));
  }
  paths.push_back(tree.HardLink("d0/f0", "f0-hard"));
  const FileCatalogue catalogue = CatalogueOf(paths);
  const std::vector<NamedPair> expected = PairwisePairs(catalogue);
  ASSERT_GT(expected.size(), 100U);
  for (const PairingLimits& limits :
       {PairingLimits{.threads = 4, .largeSetFiles = 2},
        PairingLimits{.threads = 3, .openFilesPerThread = 2, .largeSetFiles = 2},
        PairingLimits{.threads = 2, .memoryPerThread = 2048, .largeSetFiles = 50}}) {
    ScanProgress stats;
    EXPECT_EQ(PairsOf(catalogue, &stats, limits), expected);
    EXPECT_EQ(stats.compareRead.load() + stats.compareSkipped.load(), stats.compareTotal.load());
  }
}

// Small files of the sizes the stages treat apart (one block or less, just over, up to the size
// read ahead whole on a slow disk, just past it), copies and files that differ at their start,
// middle or end: 1, 2 and 15 threads, with the bytes read as they come and read ahead in disk
// order, give what comparing every two records gives.
TEST(FindDuplicatePairs, PairsDoNotDependOnTheThreadCount) {
  TempTree tree;
  std::vector<std::string> paths;
  const std::size_t sizes[] = {1000, 4096, 4097, 20000, 65536, 65537};
  for (int i = 0; i < 240; ++i) {
    const std::size_t size = sizes[i % 6];
    std::string content = Pattern(size, 51 + static_cast<std::uint32_t>(i % 6));
    const std::size_t where[] = {0, size / 2, size - 1};
    if (i % 4 != 0) {
      content[where[(i / 6) % 3]] = static_cast<char>('a' + (i / 18) % 5);
    }
    paths.push_back(tree.File("d" + std::to_string(i % 11) + "/f" + std::to_string(i), content));
  }
  const FileCatalogue catalogue = CatalogueOf(paths);
  const std::vector<NamedPair> expected = PairwisePairs(catalogue);
  ASSERT_GT(expected.size(), 100U);
  for (const bool inDiskOrder : {false, true}) {
    for (const unsigned threads : {1U, 2U, 15U}) {
      SCOPED_TRACE(std::to_string(threads) +
                   (inDiskOrder ? " threads, in disk order" : " threads"));
      EXPECT_EQ(PairsOf(catalogue, nullptr,
                        PairingLimits{.threads = threads, .alwaysInDiskOrder = inDiskOrder}),
                expected);
    }
  }
}

// A tree of many sets that splits at every stage, with one file removed after the walk.
FileCatalogue BusyCatalogue(TempTree& tree) {
  std::vector<std::string> paths;
  for (int i = 0; i < 400; ++i) {
    const std::size_t size = 30000 + 1000 * (i % 20);
    std::string content = Pattern(size, 41 + i % 20);
    const std::size_t where[] = {0, size / 3, size / 2, size - 2};
    if (i % 3 != 0) {
      content[where[(i / 20) % 4]] = static_cast<char>('a' + (i / 80));
    }
    paths.push_back(tree.File("d" + std::to_string(i % 7) + "/f" + std::to_string(i), content));
  }
  FileCatalogue catalogue = CatalogueOf(paths);
  tree.Remove("d1/f1");
  return catalogue;
}

// While the pass runs, a watcher on another thread sees the counters only rise and never pass
// the total; at the end every candidate byte was read or skipped, and the removed file counted.
TEST(FindDuplicatePairs, CountersRiseToTheTotal) {
  TempTree tree;
  const FileCatalogue catalogue = BusyCatalogue(tree);
  for (const PairingLimits& limits :
       {PairingLimits{}, PairingLimits{.threads = 1}, PairingLimits{.largeSetFiles = 2}}) {
    ScanProgress progress;
    std::atomic<bool> done{false};
    bool rose = true;
    std::thread watcher([&] {
      std::int64_t lastRead = 0;
      std::int64_t lastSkipped = 0;
      while (!done.load()) {
        const std::int64_t read = progress.compareRead.load();
        const std::int64_t skipped = progress.compareSkipped.load();
        const std::int64_t total = progress.compareTotal.load();
        rose = rose && read >= lastRead && skipped >= lastSkipped &&
               (total == 0 || read + skipped <= total);
        lastRead = read;
        lastSkipped = skipped;
      }
    });
    PairList pairs;
    EXPECT_EQ(FindDuplicatePairs(catalogue, pairs, &progress, limits), 0);
    done.store(true);
    watcher.join();
    EXPECT_TRUE(rose);
    std::int64_t candidates = 0;
    for (std::int32_t i = 0; i < catalogue.size(); ++i) {
      candidates += catalogue[i].size;  // every size is shared by 20 files
    }
    EXPECT_EQ(progress.compareTotal.load(), candidates);
    EXPECT_EQ(progress.compareRead.load() + progress.compareSkipped.load(), candidates);
    EXPECT_LT(progress.compareRead.load(), candidates);
    EXPECT_EQ(progress.filesChanged.load(), 1);  // removed, not unreadable
    EXPECT_EQ(progress.filesUnreadable.load(), 0);
    EXPECT_GT(pairs.size(), 0);
  }
}

// A stop asked for from another thread while a worker stands at a check: the pass returns
// Cancelled promptly, the pairs are as they were, and the counters stayed consistent.
TEST(FindDuplicatePairs, StopFromAnotherThreadLeavesThePairsAlone) {
  TempTree tree;
  const FileCatalogue catalogue = BusyCatalogue(tree);
  for (const PairingLimits& limits :
       {PairingLimits{}, PairingLimits{.threads = 1}, PairingLimits{.largeSetFiles = 2}}) {
    ScanProgress progress;
    HeldPass hold;
    progress.checkpoint = hold.Checkpoint(40);
    PairList pairs;
    pairs.Assign({{0, 3, 3}, {0, 7, 7}});  // the pair (3, 7), from an earlier scan
    int result = -1;
    std::thread pass([&] { result = FindDuplicatePairs(catalogue, pairs, &progress, limits); });
    hold.WaitUntilHeld();
    const std::int64_t read = progress.compareRead.load();
    const std::int64_t skipped = progress.compareSkipped.load();
    const auto asked = std::chrono::steady_clock::now();
    progress.RequestStop();
    hold.Release();
    pass.join();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(2));
    EXPECT_EQ(result, Cancelled);
    ASSERT_EQ(pairs.size(), 1);
    EXPECT_EQ(pairs[0], (Pair{3, 7}));
    EXPECT_GE(progress.compareRead.load(), read);
    EXPECT_GE(progress.compareSkipped.load(), skipped);
    EXPECT_LT(progress.compareRead.load() + progress.compareSkipped.load(),
              progress.compareTotal.load());
  }
}

}  // namespace
}  // namespace quorvane
