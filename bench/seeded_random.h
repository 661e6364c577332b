// SPDX-License-Identifier: GPL-3.0-or-later
// Small, fast, seeded pseudo-random sources for the tree generator: the same seed gives the
// same sequence on every machine and build (no std:: distributions, whose output may differ
// between library versions).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace quorvane::bench {

// splitmix64: steps state by a fixed odd constant and returns its output. It seeds the
// generator below and mixes seeds.
inline std::uint64_t SplitMix(std::uint64_t& state) {
  state += 0x9E3779B97F4A7C15ULL;
  std::uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// A seed for the index-th item of a tree seeded with seed.
inline std::uint64_t Mix(std::uint64_t seed, std::uint64_t index) {
  std::uint64_t state = seed * 0x100000001B3ull + index;
  return SplitMix(state);
}

// xoshiro256**: 64 bits per step, plenty fast to produce gigabytes of file content.
class SeededRandom {
 public:
  explicit SeededRandom(std::uint64_t seed) {
    for (std::uint64_t& word : s_)
      word = SplitMix(seed);
  }

  std::uint64_t Next() {
    const std::uint64_t result = Rotl(s_[1] * 5, 7) * 9;
    const std::uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = Rotl(s_[3], 45);
    return result;
  }
  // Uniform in [0, bound); bound > 0. The tiny modulo bias does not matter here.
  template <typename Integer>
  std::uint64_t Below(Integer bound) {
    return Next() % static_cast<std::uint64_t>(bound);
  }
  // Uniform in [0, 1).
  double Unit() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }

  template <typename T>
  void Shuffle(std::vector<T>& items) {
    for (std::size_t i = items.size(); i > 1; --i) {
      std::swap(items[i - 1],
                items[static_cast<std::size_t>(Below(static_cast<std::uint64_t>(i)))]);
    }
  }

 private:
  static std::uint64_t Rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  std::uint64_t s_[4];
};

// The byte content of a file: a stream of pseudo-random bytes. Fill may be called with any
// lengths; the stream is the same however it is cut, as long as every cut but the last is a
// multiple of 8.
class ContentStream {
 public:
  explicit ContentStream(std::uint64_t seed) : random_(seed) {}
  void Fill(unsigned char* out, std::size_t length) {
    std::size_t i = 0;
    for (; i + 8 <= length; i += 8) {
      const std::uint64_t word = random_.Next();
      std::memcpy(out + i, &word, 8);
    }
    if (i < length) {
      const std::uint64_t word = random_.Next();
      std::memcpy(out + i, &word, length - i);
    }
  }

 private:
  SeededRandom random_;
};

}  // namespace quorvane::bench
