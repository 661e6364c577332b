// SPDX-License-Identifier: GPL-3.0-or-later
// PairList against the plain definition of the pairs (every two records of one class that name
// different files, in catalogue order), and the stale-pair rule of a deletion in every order.
#include "pair_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "catalogue_record.h"

namespace quorvane {
namespace {

// A catalogue shape: one token per record in catalogue order. "a1" is a record of class a that
// names file 1 (two "a1" are one file under two names); "-" is a record without a class.
using Shape = std::vector<std::string>;

struct Record {
  int id = 0;  // the record's name is "r" + id
  char label = 0;
  char file = 0;
};

std::vector<Record> RecordsOf(const Shape& shape) {
  std::vector<Record> records;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const std::string& token = shape[i];
    records.push_back(token == "-" ? Record{static_cast<int>(i), 0, 0}
                                   : Record{static_cast<int>(i), token[0], token[1]});
  }
  return records;
}

// The pairs by the definition, as record ids, over the records that are left.
std::vector<std::pair<int, int>> ReferencePairs(const std::vector<Record>& records) {
  std::vector<std::pair<int, int>> pairs;
  for (std::size_t i = 0; i < records.size(); ++i) {
    for (std::size_t j = i + 1; j < records.size(); ++j) {
      const Record& a = records[i];
      const Record& b = records[j];
      if (a.label != 0 && a.label == b.label && a.file != b.file) {
        pairs.emplace_back(a.id, b.id);
      }
    }
  }
  return pairs;
}

// The classes as the pairing pass hands them over: by label, then position.
std::vector<ClassedRecord> ClassesOf(const std::vector<Record>& records) {
  std::vector<ClassedRecord> classed;
  for (std::size_t pos = 0; pos < records.size(); ++pos) {
    const Record& r = records[pos];
    if (r.label != 0) {
      classed.push_back(ClassedRecord{r.label, static_cast<std::int32_t>(pos),
                                      static_cast<std::uint32_t>(r.label * 256 + r.file)});
    }
  }
  std::stable_sort(
      classed.begin(), classed.end(),
      [](const ClassedRecord& a, const ClassedRecord& b) { return a.label < b.label; });
  return classed;
}

FileCatalogue CatalogueOf(const std::vector<Record>& records) {
  FileCatalogue catalogue;
  for (const Record& r : records) {
    const std::string name = "r" + std::to_string(r.id);
    catalogue.InsertAfterCurrent(testing::Record(name));
  }
  return catalogue;
}

// The pairs as the list gives them, by index and by ForEach, as record ids.
std::vector<std::pair<int, int>> StoredPairs(const FileCatalogue& catalogue,
                                             const PairList& pairs) {
  const auto id = [&](std::int32_t pos) {
    return std::stoi(std::string(catalogue[pos].name.substr(1)));
  };
  std::vector<std::pair<int, int>> byIndex;
  for (std::int64_t k = 0; k < pairs.size(); ++k) {
    const Pair pair = pairs[k];
    byIndex.emplace_back(id(pair.firstPos), id(pair.secondPos));
  }
  std::vector<std::pair<int, int>> visited;
  pairs.ForEach([&](Pair pair) {
    visited.emplace_back(id(pair.firstPos), id(pair.secondPos));
    return true;
  });
  EXPECT_EQ(byIndex, visited);
  return byIndex;
}

const Shape kShapes[] = {
    {},
    {"-"},
    {"a1"},
    {"a1", "a2"},
    {"a1", "a2", "a3"},
    {"a1", "-", "a2"},
    {"a1", "b1", "a2", "b2"},            // two groups side by side
    {"a1", "a2", "b1", "b2", "b3"},      // one after the other
    {"a1", "b1", "b2", "a2", "a3"},      // one inside the other
    {"a1", "a1", "a2"},                  // one file reached under two names
    {"a1", "a2", "a1", "a3", "a2"},      // two files under two names each
    {"a1", "a1", "a1"},                  // one file only: no pair
    {"-", "a1", "b1", "-", "a2", "b2"},  // records without a class between
};

TEST(PairList, PairsEqualThoseOfTheDefinition) {
  for (const Shape& shape : kShapes) {
    SCOPED_TRACE(::testing::PrintToString(shape));
    const std::vector<Record> records = RecordsOf(shape);
    const FileCatalogue catalogue = CatalogueOf(records);
    PairList pairs;
    pairs.Assign(ClassesOf(records));
    EXPECT_EQ(pairs.size(), static_cast<std::int64_t>(ReferencePairs(records).size()));
    EXPECT_EQ(StoredPairs(catalogue, pairs), ReferencePairs(records));
  }
}

TEST(PairList, ManyClassesOfRandomShapeEqualTheDefinition) {
  std::uint32_t seed = 12345;
  const auto next = [&] { return (seed = seed * 1103515245U + 12345U) >> 16; };
  Shape shape;
  for (int i = 0; i < 400; ++i) {
    const std::uint32_t r = next() % 10;
    shape.push_back(r == 0 ? std::string("-")
                           : std::string{static_cast<char>('a' + next() % 6),
                                         static_cast<char>('1' + next() % (r < 3 ? 2 : 9))});
  }
  const std::vector<Record> records = RecordsOf(shape);
  const FileCatalogue catalogue = CatalogueOf(records);
  PairList pairs;
  pairs.Assign(ClassesOf(records));
  EXPECT_EQ(StoredPairs(catalogue, pairs), ReferencePairs(records));
}

// Past 2^31 pairs (65,537 copies of one file) the count and the rows do not wrap.
TEST(PairList, CountAndRowsPastTwoToTheThirtyFirstDoNotWrap) {
  constexpr std::int32_t kCopies = 65537;
  std::vector<ClassedRecord> classed;
  for (std::int32_t pos = 0; pos < kCopies; ++pos) {
    classed.push_back(ClassedRecord{0, pos, static_cast<std::uint32_t>(pos)});
  }
  PairList pairs;
  pairs.Assign(std::move(classed));
  const std::int64_t total = std::int64_t{kCopies} * (kCopies - 1) / 2;
  ASSERT_EQ(pairs.size(), total);
  EXPECT_GT(pairs.size(), std::int64_t{2147483647});
  EXPECT_EQ(pairs[0], (Pair{0, 1}));
  EXPECT_EQ(pairs[total - 1], (Pair{kCopies - 2, kCopies - 1}));
  // Row 2^31 - 1: the first files take 65536, 65535, ... pairs.
  std::int64_t row = 2147483647;
  std::int32_t first = 0;
  while (row >= kCopies - 1 - first) {
    row -= kCopies - 1 - first;
    ++first;
  }
  EXPECT_EQ(pairs[2147483647], (Pair{first, first + 1 + static_cast<std::int32_t>(row)}));
}

std::vector<std::int64_t> RowsOf(const std::vector<RowRange>& ranges) {
  std::vector<std::int64_t> rows;
  for (const RowRange& range : ranges) {
    EXPECT_LT(range.first, range.end);
    for (std::int64_t row = range.first; row < range.end; ++row) {
      rows.push_back(row);
    }
  }
  return rows;
}

// Deleting the records one by one in every order: each deletion takes exactly the rows of the
// pairs that named the deleted record, and every pair left names the files it named before.
TEST(RemoveCatalogueRecord, TakesThePairsNamingTheRecordInEveryOrder) {
  const Shape kDeletionShapes[] = {
      {"a1", "a2"},
      {"a1", "a2", "a3"},
      {"a1", "b1", "a2", "b2"},
      {"a1", "a2", "b1", "b2", "-"},
      {"a1", "b1", "a2", "b2", "a3", "b3"},
      {"a1", "a1", "a2", "-"},
  };
  for (const Shape& shape : kDeletionShapes) {
    std::vector<int> order(shape.size());
    std::iota(order.begin(), order.end(), 0);
    do {
      SCOPED_TRACE(::testing::PrintToString(shape) + " deleted in the order " +
                   ::testing::PrintToString(order));
      std::vector<Record> left = RecordsOf(shape);
      FileCatalogue catalogue = CatalogueOf(left);
      PairList pairs;
      pairs.Assign(ClassesOf(left));
      for (const int doomed : order) {
        const auto before = ReferencePairs(left);
        std::vector<std::int64_t> expectedRows;
        for (std::size_t row = 0; row < before.size(); ++row) {
          if (before[row].first == doomed || before[row].second == doomed) {
            expectedRows.push_back(static_cast<std::int64_t>(row));
          }
        }
        const auto at =
            std::find_if(left.begin(), left.end(), [&](const Record& r) { return r.id == doomed; });
        const auto pos = static_cast<std::int32_t>(at - left.begin());
        left.erase(at);
        EXPECT_EQ(RowsOf(RemoveCatalogueRecord(catalogue, pairs, pos)), expectedRows);
        ASSERT_EQ(catalogue.size(), static_cast<std::int32_t>(left.size()));
        EXPECT_EQ(StoredPairs(catalogue, pairs), ReferencePairs(left));
      }
      EXPECT_TRUE(pairs.empty());
    } while (std::next_permutation(order.begin(), order.end()));
  }
}

// Adjacent rows come back as one range, so that a view can drop them in one step.
TEST(RemoveCatalogueRecord, ReturnsAdjacentRowsAsOneRange) {
  std::vector<Record> records = RecordsOf({"a1", "a2", "a3", "a4", "b1", "b2"});
  FileCatalogue catalogue = CatalogueOf(records);
  PairList pairs;
  pairs.Assign(ClassesOf(records));
  // Rows: (0,1) (0,2) (0,3) (1,2) (1,3) (2,3) (4,5); record 1 is in rows 0, 3 and 4.
  EXPECT_EQ(RemoveCatalogueRecord(catalogue, pairs, 1), (std::vector<RowRange>{{0, 1}, {3, 5}}));
  EXPECT_EQ(RemoveCatalogueRecord(catalogue, pairs, 0), (std::vector<RowRange>{{0, 2}}));
  EXPECT_EQ(RemoveCatalogueRecord(catalogue, pairs, 0), (std::vector<RowRange>{{0, 1}}));
  EXPECT_EQ(pairs[0], (Pair{1, 2}));
  // A record left without pairs takes no row and still moves the positions behind it down.
  EXPECT_EQ(RemoveCatalogueRecord(catalogue, pairs, 0), std::vector<RowRange>{});
  ASSERT_EQ(pairs.size(), 1);
  EXPECT_EQ(pairs[0], (Pair{0, 1}));
}

// Removing many records at once leaves what removing them one after the other leaves: every
// subset of the records of each shape, and a random set of a large random catalogue.
TEST(RemoveCatalogueRecords, LeaveWhatOneRemovalAfterTheOtherLeaves) {
  const auto check = [](const Shape& shape, const std::vector<std::int32_t>& doomed) {
    SCOPED_TRACE(::testing::PrintToString(shape) + " without " + ::testing::PrintToString(doomed));
    std::vector<Record> left = RecordsOf(shape);
    FileCatalogue catalogue = CatalogueOf(left);
    PairList pairs;
    pairs.Assign(ClassesOf(left));
    for (auto pos = doomed.rbegin(); pos != doomed.rend(); ++pos) {
      left.erase(left.begin() + *pos);
    }
    RemoveCatalogueRecords(catalogue, pairs, doomed);
    ASSERT_EQ(catalogue.size(), static_cast<std::int32_t>(left.size()));
    for (std::int32_t pos = 0; pos < catalogue.size(); ++pos) {
      EXPECT_EQ(std::string(catalogue[pos].name), "r" + std::to_string(left[pos].id));
    }
    EXPECT_EQ(StoredPairs(catalogue, pairs), ReferencePairs(left));
  };
  for (const Shape& shape : kShapes) {
    for (std::uint32_t subset = 0; subset < (1U << shape.size()); ++subset) {
      std::vector<std::int32_t> doomed;
      for (std::size_t pos = 0; pos < shape.size(); ++pos) {
        if (subset & (1U << pos)) {
          doomed.push_back(static_cast<std::int32_t>(pos));
        }
      }
      check(shape, doomed);
    }
  }
  std::uint32_t seed = 777;
  const auto next = [&] { return (seed = seed * 1103515245U + 12345U) >> 16; };
  Shape shape;
  std::vector<std::int32_t> doomed;
  for (int i = 0; i < 600; ++i) {
    shape.push_back(next() % 7 == 0 ? std::string("-")
                                    : std::string{static_cast<char>('a' + next() % 9),
                                                  static_cast<char>('1' + next() % 5)});
    if (next() % 3 == 0) {
      doomed.push_back(i);
    }
  }
  check(shape, doomed);
}

}  // namespace
}  // namespace quorvane
