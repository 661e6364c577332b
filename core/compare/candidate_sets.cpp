// SPDX-License-Identifier: GPL-3.0-or-later
// Size grouping by a least-significant-digit radix sort on the size alone: being stable, it keeps
// positions ascending within a size, and it costs a few linear passes even for a million
// records of distinct sizes. Size and position usually fit one 64-bit word together, which
// halves the memory the sort needs; only absurdly large sizes take 16-byte entries. With a pool
// of threads, the records are sorted and the sizes folded side by side, in slices and in jobs of
// whole sizes, and the jobs' sets joined in their order: the same sets as one thread makes.
#include "candidate_sets.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <memory>

#include "posix_file.h"
#include "radix_sort.h"

namespace quorvane {
namespace {

struct SizedRecord {
  std::uint64_t size;
  std::int32_t pos;
};

// The size by which a record is grouped, or 0 for a record that never pairs: empty files are
// never pairs, no length is negative, and files the walk marked as never to be read stay unread.
std::int64_t PairableSize(const FileCatalogue& catalogue, std::int32_t pos) {
  return catalogue.NeverReadAt(pos) ? 0 : catalogue.SizeAt(pos);
}

// Where each slice of the catalogue's records puts its records that may pair (at[s], behind
// those of the slices before it; at.back() is their count), and the largest size among them.
struct SliceCounts {
  std::vector<std::size_t> at;
  std::uint64_t largest = 0;
};

SliceCounts CountPairable(const FileCatalogue& catalogue, const Slices& slices) {
  SliceCounts counts;
  counts.at.assign(slices.count() + 1, 0);
  std::vector<std::int64_t> largest(slices.count(), 0);
  slices.Run([&](std::size_t s, std::size_t begin, std::size_t end) {
    for (std::size_t pos = begin; pos < end; ++pos) {
      const std::int64_t size = PairableSize(catalogue, static_cast<std::int32_t>(pos));
      counts.at[s + 1] += size > 0 ? 1U : 0U;
      largest[s] = std::max(largest[s], size);
    }
  });
  for (std::size_t s = 0; s < slices.count(); ++s) {
    counts.at[s + 1] += counts.at[s];
  }
  counts.largest = static_cast<std::uint64_t>(*std::max_element(largest.begin(), largest.end()));
  return counts;
}

// The entries of the records that may pair, made by entry(size, position) where counts put them,
// sorted by key(entry) from fromBit, where the size lies, to fromBit + sizeBits, and so, within a
// size, by ascending position.
template <typename Entry>
struct SortedRecords {
  std::unique_ptr<Entry[]> entries;
  std::size_t n = 0;
};

template <typename Entry, typename Make, typename Key>
SortedRecords<Entry> SortedEntries(const FileCatalogue& catalogue, WorkerPool* pool,
                                   const Slices& slices, const SliceCounts& counts, Make entry,
                                   Key key, int fromBit, int sizeBits) {
  SortedRecords<Entry> sorted{std::make_unique_for_overwrite<Entry[]>(counts.at.back()),
                              counts.at.back()};
  slices.Run([&](std::size_t s, std::size_t begin, std::size_t end) {
    std::size_t next = counts.at[s];
    for (std::size_t pos = begin; pos < end; ++pos) {
      const auto position = static_cast<std::int32_t>(pos);
      if (const std::int64_t size = PairableSize(catalogue, position); size > 0) {
        sorted.entries[next++] = entry(static_cast<std::uint64_t>(size), position);
      }
    }
  });
  RadixSort(sorted.entries, sorted.n, key, fromBit, fromBit + sizeBits, pool);
  return sorted;
}

// The records that may pair, by size and, within a size, by ascending position: sizeAt(i) and
// posAt(i) for i from 0 to n - 1, given to use(n, sizeAt, posAt), whose result is returned once
// the sorted records are gone.
template <typename Use>
auto SortedBySize(const FileCatalogue& catalogue, WorkerPool* pool, Use use) {
  const auto count = static_cast<std::size_t>(catalogue.size());
  const Slices slices(count, pool);
  const SliceCounts counts = CountPairable(catalogue, slices);
  const int positionBits = static_cast<int>(std::bit_width(count));
  const int sizeBits = static_cast<int>(std::bit_width(counts.largest));
  if (positionBits + sizeBits <= 64) {
    const SortedRecords<std::uint64_t> sorted = SortedEntries<std::uint64_t>(
        catalogue, pool, slices, counts,
        [&](std::uint64_t size, std::int32_t pos) {
          return size << positionBits | static_cast<std::uint64_t>(pos);
        },
        [](std::uint64_t k) { return k; }, positionBits, sizeBits);
    const std::uint64_t* keys = sorted.entries.get();
    const std::uint64_t positionMask = (std::uint64_t{1} << positionBits) - 1;
    return use(
        sorted.n, [&](std::size_t i) { return keys[i] >> positionBits; },
        [&](std::size_t i) { return static_cast<std::int32_t>(keys[i] & positionMask); });
  }
  const SortedRecords<SizedRecord> sorted = SortedEntries<SizedRecord>(
      catalogue, pool, slices, counts,
      [](std::uint64_t size, std::int32_t pos) {
        return SizedRecord{size, pos};
      },
      [](const SizedRecord& e) { return e.size; }, 0, sizeBits);
  const SizedRecord* entries = sorted.entries.get();
  return use(
      sorted.n, [&](std::size_t i) { return entries[i].size; },
      [&](std::size_t i) { return entries[i].pos; });
}

struct IdentifiedRecord {
  FileId id;
  std::int32_t pos;
  bool lookedUp;  // the id came from stat(), not from the catalogue
};

bool ByIdThenPosition(const IdentifiedRecord& a, const IdentifiedRecord& b) {
  if (a.id.device != b.id.device) {
    return a.id.device < b.id.device;
  }
  if (a.id.inode != b.id.inode) {
    return a.id.inode < b.id.inode;
  }
  return a.pos < b.pos;
}

// What stat() says of the record's path now; {0, 0} when it cannot tell.
FileId LookUpId(const FileRecord& record) {
  struct stat status {};
  if (::stat(ResolvePath(FullPath(record)).c_str(), &status) != 0) {
    return FileId{};
  }
  return IdOf(status);
}

}  // namespace

FileId CandidateSets::id(const FileCatalogue& catalogue, std::uint32_t f) const {
  const FileId known = catalogue.IdAt(firstRecord(f));
  if (known != FileId{}) {
    return known;
  }
  const auto it =
      std::lower_bound(lookedUp_.begin(), lookedUp_.end(), f,
                       [](const auto& entry, std::uint32_t file) { return entry.first < file; });
  return it != lookedUp_.end() && it->first == f ? it->second : FileId{};
}

namespace {

// What stage 3 makes of the sorted records, job by job, before it is joined into the sets: each
// job writes in the room of its own records (from its first record's place on), since no job
// makes more sets, files, records or ids looked up than it has records. The room is taken once,
// by the calling thread, and not filled first: the pages a job writes are the only ones used, and
// they go back to the malloc arena the rest of the pass takes from, where the jobs' own vectors
// would stay in their threads' arenas.
struct Folded {
  struct Set {  // a CandidateSet, its files numbered in the job
    std::int64_t size;
    std::uint32_t filesBegin;
    std::uint32_t filesEnd;
  };
  struct LookedUp {  // a file of the job whose id stat() told
    std::uint32_t file;
    std::uint64_t device;
    std::uint64_t inode;
  };
  struct Job {
    std::size_t at = 0;  // the job's first record, where its room begins
    std::size_t sets = 0;
    std::size_t files = 0;  // each with its end in the job's records
    std::size_t records = 0;
    std::size_t lookedUp = 0;
  };

  explicit Folded(std::size_t n)
      : sets(std::make_unique_for_overwrite<Set[]>(n)),
        fileEnds(std::make_unique_for_overwrite<std::uint32_t[]>(n)),
        records(std::make_unique_for_overwrite<std::int32_t[]>(n)),
        lookedUp(std::make_unique_for_overwrite<LookedUp[]>(n)) {}

  std::unique_ptr<Set[]> sets;
  std::unique_ptr<std::uint32_t[]> fileEnds;
  std::unique_ptr<std::int32_t[]> records;
  std::unique_ptr<LookedUp[]> lookedUp;
  std::vector<Job> jobs;
};

// Stage 3 for the records of one size, in job: records of one file folded, the set kept where
// two or more distinct files are left.
void FoldSize(std::int64_t size, std::vector<IdentifiedRecord>& group, Folded& folded,
              Folded::Job& job) {
  std::sort(group.begin(), group.end(), ByIdThenPosition);
  std::size_t distinct = 0;
  for (std::size_t i = 0; i < group.size(); ++i) {
    distinct += (i == 0 || group[i].id != group[i - 1].id) ? 1U : 0U;
  }
  if (distinct < 2) {
    return;
  }
  const auto begin = static_cast<std::uint32_t>(job.files);
  for (std::size_t i = 0; i < group.size(); ++i) {
    const bool firstOfFile = i == 0 || group[i].id != group[i - 1].id;
    if (i > 0 && firstOfFile) {
      folded.fileEnds[job.at + job.files++] = static_cast<std::uint32_t>(job.records);
    }
    if (group[i].lookedUp && firstOfFile) {
      folded.lookedUp[job.at + job.lookedUp++] = Folded::LookedUp{
          static_cast<std::uint32_t>(job.files), group[i].id.device, group[i].id.inode};
    }
    folded.records[job.at + job.records++] = group[i].pos;
  }
  folded.fileEnds[job.at + job.files++] = static_cast<std::uint32_t>(job.records);
  folded.sets[job.at + job.sets++] =
      Folded::Set{size, begin, static_cast<std::uint32_t>(job.files)};
}

// Stage 3 for the sorted records (sizeAt, posAt, as SortedBySize gives them), in jobs of whole
// sizes of about recordsPerJob records each, side by side on pool where given.
template <typename SizeAt, typename PosAt>
Folded FoldSizes(const FileCatalogue& catalogue, WorkerPool* pool, std::size_t recordsPerJob,
                 std::size_t n, SizeAt sizeAt, PosAt posAt) {
  Folded folded(n);
  const std::vector<std::size_t> bounds =
      JobsOfWholeRuns(n, recordsPerJob, [&](std::size_t i) { return sizeAt(i) == sizeAt(i - 1); });
  for (std::size_t j = 0; j + 1 < bounds.size(); ++j) {
    folded.jobs.push_back(Folded::Job{bounds[j]});
  }
  RunJobs(pool, folded.jobs.size(), [&](std::size_t j, unsigned) {
    Folded::Job& job = folded.jobs[j];
    const std::size_t jobEnd = bounds[j + 1];
    std::vector<IdentifiedRecord> group;
    for (std::size_t begin = job.at; begin < jobEnd;) {
      std::size_t end = begin + 1;
      while (end < jobEnd && sizeAt(end) == sizeAt(begin)) {
        ++end;
      }
      if (end - begin >= 2) {
        group.clear();
        for (std::size_t i = begin; i < end; ++i) {
          const std::int32_t pos = posAt(i);
          if (const FileId known = catalogue.IdAt(pos); known != FileId{}) {
            group.push_back(IdentifiedRecord{known, pos, false});
          } else if (const FileId id = LookUpId(catalogue[pos]); id != FileId{}) {
            group.push_back(IdentifiedRecord{id, pos, true});
          }  // else: which file it is cannot be told, so it could be a copy's own second name
        }
        FoldSize(static_cast<std::int64_t>(sizeAt(begin)), group, folded, job);
      }
      begin = end;
    }
  });
  return folded;
}

}  // namespace

CandidateSets BuildCandidateSets(const FileCatalogue& catalogue, WorkerPool* pool,
                                 std::size_t recordsPerJob) {
  // The sorted records go before the jobs' sets are joined, so that the sets' arrays take their
  // room.
  const Folded folded = SortedBySize(catalogue, pool, [&](std::size_t n, auto sizeAt, auto posAt) {
    return FoldSizes(catalogue, pool, recordsPerJob, n, sizeAt, posAt);
  });
  CandidateSets out;
  // Reserved exactly, since these arrays live through the reading stages beside the catalogue.
  std::size_t sets = 0;
  std::size_t files = 0;
  std::size_t records = 0;
  std::size_t lookedUp = 0;
  for (const Folded::Job& job : folded.jobs) {
    sets += job.sets;
    files += job.files;
    records += job.records;
    lookedUp += job.lookedUp;
  }
  out.sets.reserve(sets);
  out.fileStart_.reserve(files + 1);
  out.recordPositions_.reserve(records);
  out.lookedUp_.reserve(lookedUp);
  for (const Folded::Job& job : folded.jobs) {
    const std::uint32_t fileBase = out.fileCount();
    const auto recordBase = static_cast<std::uint32_t>(out.recordPositions_.size());
    for (std::size_t i = job.at; i < job.at + job.sets; ++i) {
      const Folded::Set& set = folded.sets[i];
      out.sets.push_back(
          CandidateSet{set.size, set.filesBegin + fileBase, set.filesEnd + fileBase});
    }
    for (std::size_t i = job.at; i < job.at + job.files; ++i) {
      out.fileStart_.push_back(folded.fileEnds[i] + recordBase);
    }
    out.recordPositions_.insert(out.recordPositions_.end(), folded.records.get() + job.at,
                                folded.records.get() + job.at + job.records);
    for (std::size_t i = job.at; i < job.at + job.lookedUp; ++i) {
      const Folded::LookedUp& file = folded.lookedUp[i];
      out.lookedUp_.emplace_back(file.file + fileBase, FileId{file.device, file.inode});
    }
  }
  return out;
}

}  // namespace quorvane
