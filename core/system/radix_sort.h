// SPDX-License-Identifier: GPL-3.0-or-later
// A stable least-significant-digit radix sort for the passes that order every record or every
// class member by a number (sizes, catalogue positions): a few linear passes even for a million
// entries, where a comparison sort would take twenty, and side by side on the threads of a pool.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "worker_pool.h"

namespace quorvane {

// Entries below this many are looked at by the calling thread alone.
constexpr std::size_t kSlicedFrom = 16384;

// A range of n entries cut into one slice per thread of a pool, or into one slice without a pool
// or for few entries; Run(fn) calls fn(slice, begin, end) for each, side by side.
class Slices {
 public:
  Slices(std::size_t n, WorkerPool* pool)
      : n_(n),
        pool_(n >= kSlicedFrom ? pool : nullptr),
        count_(pool_ != nullptr ? pool_->workers() : 1) {}
  std::size_t count() const { return count_; }
  template <typename Fn>
  void Run(Fn&& fn) const {
    const auto slice = [&](std::size_t s, unsigned) {
      fn(s, n_ * s / count_, n_ * (s + 1) / count_);
    };
    if (pool_ == nullptr) {
      slice(0, 0);
    } else {
      pool_->Run(count_, slice);
    }
  }

 private:
  std::size_t n_;
  WorkerPool* pool_;
  std::size_t count_;
};

// Sorts the n entries by the bits of key(entry) from fromBit to toBit, keeping the order of
// entries of one key. Each pass counts the digits slice by slice, so that every slice's entries
// of one digit go behind those of the slices before it, and then moves the slices side by side.
// The buffer is swapped for one of the same length that no thread fills first: each writes the
// pages of its own part.
template <typename Entry, typename Key>
void RadixSort(std::unique_ptr<Entry[]>& entries, std::size_t n, Key key, int fromBit, int toBit,
               WorkerPool* pool = nullptr) {
  constexpr int kDigitBits = 11;
  constexpr std::size_t kBuckets = std::size_t{1} << kDigitBits;
  const Slices slices(n, pool);
  std::unique_ptr<Entry[]> spare;
  std::vector<std::array<std::size_t, kBuckets>> start(slices.count());
  for (int shift = fromBit; shift < toBit; shift += kDigitBits) {
    const auto digit = [&](const Entry& e) { return (key(e) >> shift) & (kBuckets - 1); };
    slices.Run([&](std::size_t s, std::size_t begin, std::size_t end) {
      start[s].fill(0);
      for (std::size_t i = begin; i < end; ++i) {
        ++start[s][digit(entries[i])];
      }
    });
    bool moves = true;
    for (std::size_t bucket = 0; bucket < kBuckets && moves; ++bucket) {
      std::size_t total = 0;
      for (const auto& counts : start) {
        total += counts[bucket];
      }
      // Every entry has the same digit here: this pass would not move anything.
      moves = total != n;
    }
    if (!moves) {
      continue;
    }
    std::size_t sum = 0;
    for (std::size_t bucket = 0; bucket < kBuckets; ++bucket) {
      for (auto& counts : start) {
        const std::size_t count = counts[bucket];
        counts[bucket] = sum;
        sum += count;
      }
    }
    if (!spare) {
      spare = std::make_unique_for_overwrite<Entry[]>(n);
    }
    slices.Run([&](std::size_t s, std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) {
        spare[start[s][digit(entries[i])]++] = entries[i];
      }
    });
    std::swap(entries, spare);
  }
}

}  // namespace quorvane
