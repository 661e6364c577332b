// SPDX-License-Identifier: GPL-3.0-or-later
// The reading stages of the pairing pass (4 to 6 of the stages duplicate_pairing.cpp lists).
// Each takes the groups of one candidate set's files that agree in every byte read so far, reads
// one more part of each file (the first block, the last block, the rest between them) and returns
// the groups that still agree; a file left without a partner, or that can no longer be read as
// the file the walk saw, is left out and read no more. The pass's one driver chains them
// (SetSplitter::Split).
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "candidate_sets.h"
#include "content_reader.h"

namespace quorvane {

// The stages, in the order the pass runs them. Each returns the groups of two or more files
// that agree in every byte read so far, in a fixed order that depends only on the input.
// All files of set, none read yet: where the stages start.
Groups WholeSet(const CandidateSet& set);
// The first block of every file (the whole file when that is all of it).
Groups SplitByFirstBlock(ContentReader& reader, const CandidateSet& set, Groups groups);
// Where the last block begins: it never overlaps the first (set.size when the first block was
// the whole file).
std::int64_t LastBlockFrom(const ContentReader& reader, const CandidateSet& set);
// The last block, or what is left after the first one when that is less.
Groups SplitByLastBlock(ContentReader& reader, const CandidateSet& set, Groups groups);
// The bytes between the two blocks, in lockstep: a chunk of every file of a group, then the
// group splits, and the next chunk (twice as large, up to a limit) is read only for files that
// still have a partner. What comes out has agreed in every byte: the classes of identical files.
Groups SplitByRest(ContentReader& reader, const CandidateSet& set, Groups groups);

// SplitByRest a round at a time: each round reads the next chunk of every group still open, so
// that the reads of one round, of many sets at once, can be issued together in disk order.
class RestSplit {
 public:
  // reader must be the one that reads the rounds.
  RestSplit(const ContentReader& reader, const CandidateSet& set, Groups groups);

  bool done() const { return pending_.empty(); }
  // Every file's read of the next round, as (file, offset, length).
  template <typename Visit>
  void ForEachNextRead(const ContentReader& reader, Visit&& visit) {
    for (Pending& group : pending_) {
      const std::size_t length = LengthOf(reader, group);
      for (StageFile& file : group.files) {
        visit(file, group.offset, length);
      }
    }
  }
  // Reads the round's chunks and splits; after a stop, ends with nothing agreed.
  void Round(ContentReader& reader);
  // The classes, once done().
  Groups TakeAgreed() { return std::move(agreed_); }

 private:
  struct Pending {
    Group files;
    std::int64_t offset;
    std::size_t chunk;
  };
  std::size_t LengthOf(const ContentReader& reader, const Pending& group) const;

  const CandidateSet& set_;
  std::int64_t end_;
  std::vector<Pending> pending_;  // groups still open, none at its end
  Groups agreed_;
};

}  // namespace quorvane
