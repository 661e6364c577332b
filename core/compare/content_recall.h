// SPDX-License-Identifier: GPL-3.0-or-later
// A rescan's use of the last scan's memory (content_memory.h) in the pairing pass. Every
// candidate file that the memory holds with its size is looked at again (stat, by its folder
// and name): one whose device, inode, size, modification and change time are all as remembered
// is unchanged and keeps its class without being read. The others of its size (new, grown,
// touched, replaced) are compared as in a first scan, against one unchanged file of each
// remembered class and every unchanged file that was alone, so that one read places a whole
// class; a set of unchanged files alone is not read at all. Afterwards the members not read
// join the class of the one that was (Complete).
#pragma once

#include <cstdint>
#include <vector>

#include "candidate_sets.h"
#include "content_memory.h"
#include "content_reader.h"
#include "file_catalogue.h"
#include "worker_pool.h"

namespace quorvane {

class Recall {
 public:
  // Changed, new, or not remembered: read as in a first scan.
  static constexpr std::uint32_t kUnknown = ContentMemory::kAlone - 1;

  // Looks at every remembered candidate file, by the threads of pool: by walkTimes (the times the
  // walk saw, per catalogue position) where given for every record, else by a stat() each.
  Recall(const FileCatalogue& catalogue, const CandidateSets& candidates,
         const ContentMemory& memory, const std::vector<FileTimes>* walkTimes, WorkerPool& pool);

  // The remembered label of file f (ContentMemory::kAlone or a class), or kUnknown.
  std::uint32_t label(std::uint32_t f) const { return labels_[f]; }
  // Where the memory holds file f, when label(f) is not kUnknown.
  std::uint32_t position(std::uint32_t f) const { return remembered_[f]; }
  // Whether set has a file that is not unchanged, so that some of its files must be read.
  bool NeedsReading(const CandidateSet& set) const;
  // The files of set to read, as the one group the stages begin with: every file not
  // unchanged, the first of each remembered class and each unchanged file alone.
  Groups StartOf(const CandidateSet& set) const;
  // After the pass: the classes of the sets that needed no reading, from their labels, and
  // every unchanged member not read joined to the class its first member ended in (with
  // classOf[f] the first file of f's class or -1, as the pass gives it). A first member that
  // could not be read, or changed since it was looked at (notes), places none of the others:
  // they stay a class of their own, the bytes they hold being still the same, but are not
  // remembered (kUnsteady), since no file read now was compared with them. Every unchanged file
  // that was not read is noted with its remembered times (kTimed), for the next memory. The sets
  // are completed side by side by the threads of pool.
  void Complete(const CandidateSets& candidates, FileNotes& notes,
                std::vector<std::int32_t>& classOf, WorkerPool& pool) const;

 private:
  // Complete for one set; members: room for its remembered files as (label, file).
  void CompleteSet(const CandidateSet& set, FileNotes& notes, std::vector<std::int32_t>& classOf,
                   std::vector<std::pair<std::uint32_t, std::uint32_t>>& members) const;

  const ContentMemory& memory_;
  std::vector<std::uint32_t> labels_;
  // Where the memory holds file f with its present size (ContentMemory::kNone: it does not).
  std::vector<std::uint32_t> remembered_;
};

}  // namespace quorvane
