// SPDX-License-Identifier: GPL-3.0-or-later
// Seeded trees of real files for the benchmark. One seed always gives the same folders, names,
// sizes and bytes, so every tool in a run, and every later run, looks at the same tree.
#pragma once

#include <cstdint>
#include <string>

namespace quorvane::bench {

enum class TreeKind {
  kManySmall,   // a: many small files in many folders, some copies, some empty files
  kNearCopies,  // b: few sizes shared by many files that mostly differ by one byte
  kLarge,       // c: large files, identical pairs and same-size near-copies
  kFewSizes,    // e: like b, but all files in 6 sizes, thousands of files per size
};

struct TreeOptions {
  TreeKind kind = TreeKind::kManySmall;
  std::uint64_t seed = 1;
  std::string out;     // created; must not exist or be empty
  double scale = 1.0;  // a, b, e: multiplies the file and folder counts; c: the file sizes
  int threads = 8;     // files are written in parallel; the content does not depend on it
};

// What the tree holds, known from its plan: the duplicates are exactly the planned copies,
// since every other file carries pseudo-random bytes of its own (at least 64 of them).
struct TreeSummary {
  std::int64_t files = 0;
  std::int64_t folders = 0;
  std::int64_t bytes = 0;
  std::int64_t emptyFiles = 0;
  std::int64_t filesInCopyGroups = 0;  // files with at least one identical copy
  std::int64_t expectedPairs = 0;      // unordered pairs of identical, non-empty files
  std::int64_t candidateBytes = 0;     // bytes of non-empty files whose size another file shares
};

// Writes the tree. Returns 0, or the errno of the first failure (the message is printed).
int GenerateTree(const TreeOptions& options, TreeSummary& summary);

}  // namespace quorvane::bench
