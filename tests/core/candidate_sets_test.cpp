// SPDX-License-Identifier: GPL-3.0-or-later
// The size groups and the same-file folding made by the threads of a pool, in slices of the
// records and in jobs of a few sizes, against those one thread makes: the same sets, files and
// records, in the same order, on a walked tree with hard links, links to files, empty files and
// records whose file the walk could not tell.
#include "candidate_sets.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "catalogue_record.h"
#include "folder_walk.h"
#include "posix_file.h"
#include "radix_sort.h"
#include "test_tree.h"
#include "worker_pool.h"

namespace quorvane {
namespace {

using testing::TempTree;

// Every set as (size, its files as (their records, their id)), in the sets' order.
using Flat = std::vector<
    std::tuple<std::int64_t, std::vector<std::vector<std::int32_t>>, std::vector<FileId>>>;

Flat Flatten(const FileCatalogue& catalogue, const CandidateSets& candidates) {
  Flat flat;
  for (const CandidateSet& set : candidates.sets) {
    std::vector<std::vector<std::int32_t>> records;
    std::vector<FileId> ids;
    for (std::uint32_t f = set.filesBegin; f < set.filesEnd; ++f) {
      records.emplace_back(candidates.recordsBegin(f), candidates.recordsEnd(f));
      ids.push_back(candidates.id(catalogue, f));
    }
    flat.emplace_back(set.size, std::move(records), std::move(ids));
  }
  return flat;
}

TEST(CandidateSets, ThreadsAndJobsMakeTheSetsOneThreadMakes) {
  TempTree t;
  // More records than one thread sorts alone, so that the sort runs in slices too: sizes of 1 to
  // 600 bytes, some shared by many files (longer than a job), most by a few or none.
  const int files = static_cast<int>(kSlicedFrom) + 1500;
  for (int i = 0; i < files; ++i) {
    const std::int64_t size = i % 7 == 0 ? 1 + i % 3 : 1 + (i * 7919) % 600;
    t.File("d" + std::to_string(i % 40) + "/f" + std::to_string(i), size,
           static_cast<unsigned char>(i % 5));
  }
  for (int i = 0; i < 60; ++i) {
    t.HardLink("d" + std::to_string(i % 40) + "/f" + std::to_string(i),
               "links/h" + std::to_string(i));
    t.Link(t.Path("d" + std::to_string((i + 1) % 40) + "/f" + std::to_string(i + 1)),
           "links/s" + std::to_string(i));
    t.File("empty/e" + std::to_string(i), "");
  }
  FileCatalogue catalogue;
  ASSERT_EQ(ScanFolder(catalogue, t.path()), 0);
  // Records whose file the walk could not tell are stat()ed by their paths, files of the walked
  // tree and files that only these records name; one that cannot be is left out.
  TempTree other;
  for (int i = 0; i < 30; ++i) {
    const std::string name = "f" + std::to_string(i * 11);
    const std::string walked = t.Path("d" + std::to_string(i * 11 % 40));
    struct stat status {};
    ASSERT_EQ(::stat((walked + "/" + name).c_str(), &status), 0);
    other.File(name, status.st_size, 'u');
    catalogue.SelectAt(catalogue.size());
    catalogue.InsertAfterCurrent(testing::Record(name, walked, status.st_size, FileId{}));
    catalogue.InsertAfterCurrent(testing::Record(name, other.path(), status.st_size, FileId{}));
  }
  catalogue.InsertAfterCurrent(testing::Record("gone", t.path(), 5, FileId{}));

  const Flat alone = Flatten(catalogue, BuildCandidateSets(catalogue));
  ASSERT_GT(alone.size(), 100U);
  for (const unsigned threads : {2U, 15U}) {
    for (const std::size_t recordsPerJob : {std::size_t{1}, std::size_t{5}, kRecordsPerJob}) {
      WorkerPool pool(threads);
      EXPECT_EQ(Flatten(catalogue, BuildCandidateSets(catalogue, &pool, recordsPerJob)), alone)
          << threads << " threads, jobs of " << recordsPerJob << " records";
    }
  }
}

}  // namespace
}  // namespace quorvane
