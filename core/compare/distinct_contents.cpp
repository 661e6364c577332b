// SPDX-License-Identifier: GPL-3.0-or-later
// Exact comparison is by memcmp. Once there are more than a few distinct contents, a fast hash
// narrows memcmp down to those whose hash agrees, so that a set of thousands of different files
// is not compared all against all.
#include "distinct_contents.h"

#include <bit>

namespace quorvane {
namespace {

std::uint64_t Load64(const unsigned char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

}  // namespace

// A fast 64-bit hash in eight independent lanes of one multiply per word, so that the lanes
// keep the multiplier busy; it only finds candidates, memcmp decides.
std::uint64_t HashBytes(const unsigned char* p, std::size_t n) {
  constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ULL;
  constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4FULL;
  std::uint64_t lane[8];
  for (int k = 0; k < 8; ++k) {
    lane[k] = kPrime1 * static_cast<std::uint64_t>(k + 1);
  }
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    for (int k = 0; k < 8; ++k) {
      lane[k] = std::rotl((lane[k] ^ Load64(p + i + 8 * k)) * kPrime1, 31);
    }
  }
  std::uint64_t h = n;
  for (int k = 0; k < 8; ++k) {
    h = std::rotl(h ^ (lane[k] * kPrime2), 27) * kPrime1;
  }
  for (; i + 8 <= n; i += 8) {
    h = std::rotl(h ^ (Load64(p + i) * kPrime2), 27) * kPrime1;
  }
  for (; i < n; ++i) {
    h = std::rotl(h ^ (p[i] * kPrime1), 11) * kPrime2;
  }
  h ^= h >> 33;
  h *= kPrime2;
  h ^= h >> 29;
  return h;
}

}  // namespace quorvane
