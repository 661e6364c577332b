// Exact comparison of two files' contents, and the pseudo-random generator that chooses where
// the cheap early-reject probes look.
#pragma once

#include <cstdint>
#include <string_view>

namespace quorvane {

// Files below this size are read whole at once, and that one comparison of all their bytes is
// the full comparison; from it on, ProbeCount probes of 4 bytes at random offsets try to find a
// difference cheaply before the files are read whole.
inline constexpr std::int64_t SmallFileLimit = 4096;
inline constexpr int ProbeCount = 1024;

// Seeds the generator once from the millisecond tick count (CLOCK_MONOTONIC).
void SeedRandom();
// A value drawn uniformly from 0 to n, both included (n >= 0).
std::int64_t RandomInRange(std::int64_t n);

// 1 when both paths name regular files that can be opened, both are exactly size bytes long
// now, and every byte agrees; 0 otherwise.
int CompareFileContents(std::string_view firstPath, std::string_view secondPath, std::int64_t size);

}  // namespace quorvane
