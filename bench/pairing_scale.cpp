// SPDX-License-Identifier: GPL-3.0-or-later
// The catalogue is built once per record count; its sizes are a seeded permutation of 1..n so
// that nothing arrives presorted. The records name files that do not exist: with no two sizes
// equal, the pass has no reason to open any.
#include "pairing_scale.h"

#include <algorithm>
#include <chrono>
#include <numeric>
#include <string>
#include <vector>

#include "duplicate_pairing.h"
#include "file_catalogue.h"
#include "seeded_random.h"

namespace quorvane::bench {

PairingTiming TimePairingPass(std::int64_t records, int runs, std::uint64_t seed) {
  std::vector<std::int64_t> sizes(static_cast<std::size_t>(records));
  std::iota(sizes.begin(), sizes.end(), 1);
  SeededRandom random(seed);
  random.Shuffle(sizes);

  FileCatalogue catalogue;
  catalogue.reserve(static_cast<std::size_t>(records));
  std::vector<std::string> folders;
  for (int i = 0; i < 1000; ++i)
    folders.emplace_back("/nonexistent/qb/d" + std::to_string(i));
  for (std::int64_t i = 0; i < records; ++i) {
    const std::string name = "f" + std::to_string(i) + ".bin";
    FileRecord record;
    record.size = sizes[static_cast<std::size_t>(i)];
    record.folder = FolderText(folders[static_cast<std::size_t>(i % 1000)]);
    record.name = std::string_view(name);
    record.id = {1, static_cast<std::uint64_t>(i) + 1};
    catalogue.InsertAfterCurrent(record);
  }

  std::vector<double> seconds;
  PairingTiming timing;
  timing.records = records;
  for (int r = 0; r < std::max(1, runs); ++r) {
    PairList pairs;
    const auto start = std::chrono::steady_clock::now();
    FindDuplicatePairs(catalogue, pairs);
    const auto stop = std::chrono::steady_clock::now();
    seconds.push_back(std::chrono::duration<double>(stop - start).count());
    timing.pairs = pairs.size();
  }
  std::sort(seconds.begin(), seconds.end());
  timing.medianSeconds = seconds[seconds.size() / 2];
  timing.minSeconds = seconds.front();
  timing.maxSeconds = seconds.back();
  return timing;
}

}  // namespace quorvane::bench
