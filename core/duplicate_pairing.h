// The pairing pass: rebuilds PairList from FileCatalogue with every two records of equal,
// positive size whose files are byte for byte identical and are two different files.
#pragma once

#include <cstddef>
#include <cstdint>

#include "file_catalogue.h"

namespace quorvane {

// What a pairing pass did, for the command-line front end's --stats.
struct PairingStats {
  std::int64_t sizeGroups = 0;  // sizes shared by two or more distinct files
  std::int64_t bytesRead = 0;   // bytes read from files for comparison
};

// The resources a pass may use; 0 leaves the choice to the pass, which suits the machine it runs
// on. Tests give small bounds to reach, with small trees, what otherwise only huge trees reach.
struct PairingLimits {
  unsigned threads = 0;                // worker threads (0: one per hardware thread)
  std::size_t openFilesPerThread = 0;  // files one thread keeps open (0: from RLIMIT_NOFILE)
  std::size_t memoryPerThread = 0;     // bytes of read buffers per thread (0: 32 MiB)
};

// Clears pairs and fills it ordered by firstPos, then secondPos; each pair's name is that of the
// later file. The catalogue is not changed. stats, if given, receives what the pass did.
void FindDuplicatePairs(const FileCatalogue& catalogue, PairList& pairs,
                        PairingStats* stats = nullptr);
void FindDuplicatePairs(const FileCatalogue& catalogue, PairList& pairs, PairingStats* stats,
                        const PairingLimits& limits);

}  // namespace quorvane
