// Exact comparison of two files, with a cheap early-reject stage in front, and the process-wide
// pseudo-random generator behind the probe offsets.
//
// The answer is exact: probes only find differences sooner, a full comparison always decides.
// Both files are checked to be regular files of exactly the expected length when opened, so a
// file that changed since the walk (removed, cut short, grown, replaced by a folder or a pipe)
// compares as different rather than being read past or waited on.
#include "content_compare.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <memory>

#include "posix_file.h"
#include "splitmix.h"

namespace quorvane {
namespace {

// One splitmix64 state for the process, stepped with one atomic fetch_add, so that the probes
// of several threads draw from it without a lock.
std::atomic<std::uint64_t> randomState{0};

std::uint64_t NextRandom() {
  return SplitMixOutput(randomState.fetch_add(kSplitMixGamma, std::memory_order_relaxed) +
                        kSplitMixGamma);
}

std::atomic<bool> seeded{false};

// Reads exactly length bytes at offset from both files into the two buffers; false on an error
// or a short read (the file shrank meanwhile).
bool ReadBoth(int first, int second, unsigned char* a, unsigned char* b, std::size_t length,
              std::int64_t offset) {
  const auto want = static_cast<std::int64_t>(length);
  return ReadAt(first, a, length, offset) == want && ReadAt(second, b, length, offset) == want;
}

// Four-byte probes at random offsets from 1 to size - 3: a cheap way to reject most different
// files of equal size before reading them whole. False when a probe found a difference.
bool ProbesAgree(int first, int second, std::int64_t size) {
  unsigned char a[4];
  unsigned char b[4];
  for (int probe = 0; probe < ProbeCount; ++probe) {
    const std::int64_t offset = RandomInRange(size - 4) + 1;
    const std::size_t width = static_cast<std::size_t>(std::min<std::int64_t>(4, size - offset));
    if (!ReadBoth(first, second, a, b, width, offset) || std::memcmp(a, b, width) != 0) {
      return false;
    }
  }
  return true;
}

constexpr std::size_t kChunk = 256 * 1024;

bool AllBytesAgree(int first, int second, std::int64_t size) {
  const std::size_t chunk = static_cast<std::size_t>(std::min<std::int64_t>(size, kChunk));
  if (chunk == 0) {
    return true;
  }
  const auto buffers = std::make_unique<unsigned char[]>(2 * chunk);
  unsigned char* a = buffers.get();
  unsigned char* b = a + chunk;
  for (std::int64_t offset = 0; offset < size;) {
    const auto length = static_cast<std::size_t>(
        std::min<std::int64_t>(size - offset, static_cast<std::int64_t>(chunk)));
    if (!ReadBoth(first, second, a, b, length, offset) || std::memcmp(a, b, length) != 0) {
      return false;
    }
    offset += static_cast<std::int64_t>(length);
  }
  return true;
}

}  // namespace

void SeedRandom() {
  bool expected = false;
  if (!seeded.compare_exchange_strong(expected, true)) {
    return;  // seeded once for the life of the process
  }
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  const auto ticks = static_cast<std::uint64_t>(now.tv_sec) * 1000U +
                     static_cast<std::uint64_t>(now.tv_nsec) / 1000000U;
  randomState.store(ticks, std::memory_order_relaxed);
}

std::int64_t RandomInRange(std::int64_t n) {
  if (n <= 0) {
    return 0;
  }
  // Draws are rejected above the largest multiple of n + 1 that fits, so every value from 0 to
  // n has the same chance.
  const auto range = static_cast<std::uint64_t>(n) + 1;
  const std::uint64_t limit =
      std::numeric_limits<std::uint64_t>::max() - std::numeric_limits<std::uint64_t>::max() % range;
  std::uint64_t draw = NextRandom();
  while (draw >= limit) {
    draw = NextRandom();
  }
  return static_cast<std::int64_t>(draw % range);
}

int CompareFileContents(std::string_view firstPath, std::string_view secondPath,
                        std::int64_t size) {
  if (size < 0) {
    return 0;
  }
  const OpenedFile first = OpenExpected(firstPath, size);
  if (first.error != 0) {
    return 0;
  }
  const OpenedFile second = OpenExpected(secondPath, size);
  if (second.error != 0) {
    return 0;
  }
  const int a = first.handle.get();
  const int b = second.handle.get();
  if (size < SmallFileLimit) {
    // Small files are read whole at once: that is the byte-by-byte comparison and already the
    // full one.
    unsigned char bytesA[SmallFileLimit];
    unsigned char bytesB[SmallFileLimit];
    const auto length = static_cast<std::size_t>(size);
    return ReadBoth(a, b, bytesA, bytesB, length, 0) && std::memcmp(bytesA, bytesB, length) == 0
               ? 1
               : 0;
  }
  if (!ProbesAgree(a, b, size)) {
    return 0;
  }
  return AllBytesAgree(a, b, size) ? 1 : 0;
}

}  // namespace quorvane
