// The pairing pass: rebuilds PairList from FileCatalogue with every two records of equal,
// positive size whose files are byte for byte identical and are two different files.
#pragma once

#include <cstdint>

#include "file_catalogue.h"

namespace quorvane {

// What a pairing pass did, for the command-line front end's --stats.
struct PairingStats {
  std::int64_t sizeGroups = 0;  // sizes shared by two or more distinct files
  std::int64_t bytesRead = 0;   // bytes read from files for comparison
};

// Clears pairs and fills it ordered by firstPos, then secondPos; each pair's name is that of the
// later file. The catalogue is not changed. stats, if given, receives what the pass did.
void FindDuplicatePairs(const FileCatalogue& catalogue, PairList& pairs,
                        PairingStats* stats = nullptr);

}  // namespace quorvane
