// The cheap first stages of the pairing pass, which read no file content: catalogue records
// grouped by size, and records of one file (same device and inode) folded onto that file, so
// that what is left are candidate sets of two or more distinct files of one size.
#pragma once

#include <cstdint>
#include <vector>

#include "file_catalogue.h"

namespace quorvane {

// One distinct file of a candidate set: every record that names it, and what the file must
// still be when it is opened.
struct CandidateFile {
  FileId id;                       // checked on open: a file replaced since the walk is dropped
  std::int32_t firstRecord = 0;    // catalogue position whose path is opened to read the file
  std::uint32_t recordsBegin = 0;  // the file's records in CandidateSets::recordPositions
  std::uint32_t recordsEnd = 0;
};

// Two or more distinct files of one positive size, a contiguous range of CandidateSets::files.
struct CandidateSet {
  std::int64_t size = 0;
  std::uint32_t filesBegin = 0;
  std::uint32_t filesEnd = 0;
};

// Flat arrays, so that a catalogue of a million records needs no allocation per group.
struct CandidateSets {
  std::vector<CandidateSet> sets;             // in ascending size
  std::vector<CandidateFile> files;           // each set's files by ascending id
  std::vector<std::int32_t> recordPositions;  // each file's records, ascending positions
};

// Groups in time linear in the catalogue's length. Records whose id is unknown ({0, 0}) are
// stat()ed (following links, as the walk does) to learn it; those that cannot be are left out.
CandidateSets BuildCandidateSets(const FileCatalogue& catalogue);

}  // namespace quorvane
