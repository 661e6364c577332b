// splitmix64, the one small pseudo-random generator of the project: the core's random probes
// and the benchmark's seeded trees both step it.
#pragma once

#include <cstdint>

namespace quorvane {

// The step of the state: a fixed odd constant, so that the state is a plain counter (one atomic
// fetch_add steps it safely from several threads).
inline constexpr std::uint64_t kSplitMixGamma = 0x9E3779B97F4A7C15ULL;

// The output for a state that has just been stepped by kSplitMixGamma.
constexpr std::uint64_t SplitMixOutput(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// Steps state and returns its output.
inline std::uint64_t SplitMix(std::uint64_t& state) {
  state += kSplitMixGamma;
  return SplitMixOutput(state);
}

}  // namespace quorvane
