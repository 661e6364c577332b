// SPDX-License-Identifier: GPL-3.0-or-later
// The cheap first stages of the pairing pass, which read no file content: catalogue records
// grouped by size, and records of one file (same device and inode) folded onto that file, so
// that what is left are candidate sets of two or more distinct files of one size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "file_catalogue.h"
#include "worker_pool.h"

namespace quorvane {

// Two or more distinct files of one positive size: files filesBegin to filesEnd - 1.
struct CandidateSet {
  std::int64_t size = 0;
  std::uint32_t filesBegin = 0;
  std::uint32_t filesEnd = 0;
};

// Flat arrays, a few bytes per record, so that a catalogue of a million records needs neither
// much memory nor an allocation per group.
class CandidateSets {
 public:
  std::vector<CandidateSet> sets;  // in ascending size

  std::uint32_t fileCount() const { return static_cast<std::uint32_t>(fileStart_.size()) - 1; }
  // The catalogue positions naming file f, ascending; the first is the path that is read.
  const std::int32_t* recordsBegin(std::uint32_t f) const {
    return recordPositions_.data() + fileStart_[f];
  }
  const std::int32_t* recordsEnd(std::uint32_t f) const {
    return recordPositions_.data() + fileStart_[f + 1];
  }
  std::int32_t firstRecord(std::uint32_t f) const { return recordPositions_[fileStart_[f]]; }
  // The device and inode the file must still have when it is opened.
  FileId id(const FileCatalogue& catalogue, std::uint32_t f) const;

 private:
  friend CandidateSets BuildCandidateSets(const FileCatalogue& catalogue, WorkerPool* pool,
                                          std::size_t recordsPerJob);

  std::vector<std::uint32_t> fileStart_ = {0};  // per file, where its records begin; one more
  std::vector<std::int32_t> recordPositions_;
  // Ids learnt by stat() for files whose records carry none, by ascending file.
  std::vector<std::pair<std::uint32_t, FileId>> lookedUp_;
};

// Records of one size are looked at in jobs of about this many, whole sizes each.
constexpr std::size_t kRecordsPerJob = 8192;

// Groups in time linear in the catalogue's length. Records whose id is unknown ({0, 0}) are
// stat()ed (following links, as the walk does) to learn it; those that cannot be are left out.
// With a pool, the sizes are folded by its threads, in jobs of recordsPerJob records; the sets are
// the same.
CandidateSets BuildCandidateSets(const FileCatalogue& catalogue, WorkerPool* pool = nullptr,
                                 std::size_t recordsPerJob = kRecordsPerJob);

}  // namespace quorvane
