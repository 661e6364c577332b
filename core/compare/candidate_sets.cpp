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

// The entries of the records that may pair, made by entry(size, position), sorted by key(entry)
// from fromBit, where the size lies, to fromBit + sizeBits, and so, within a size, by ascending
// position.
template <typename Entry>
struct SortedRecords {
  std::unique_ptr<Entry[]> entries;
  std::size_t n = 0;
};

template <typename Entry, typename Make, typename Key>
SortedRecords<Entry> SortedEntries(const FileCatalogue& catalogue, WorkerPool* pool, Make entry,
                                   Key key, int fromBit, int sizeBits) {
  const Slices slices(static_cast<std::size_t>(catalogue.size()), pool);
  // Each slice's entries go behind those of the slices before it.
  std::vector<std::size_t> at(slices.count() + 1, 0);
  slices.Run([&](std::size_t s, std::size_t begin, std::size_t end) {
    for (std::size_t pos = begin; pos < end; ++pos) {
      at[s + 1] += PairableSize(catalogue, static_cast<std::int32_t>(pos)) > 0 ? 1U : 0U;
    }
  });
  for (std::size_t s = 0; s < slices.count(); ++s) {
    at[s + 1] += at[s];
  }
  SortedRecords<Entry> sorted{std::make_unique_for_overwrite<Entry[]>(at.back()), at.back()};
  slices.Run([&](std::size_t s, std::size_t begin, std::size_t end) {
    std::size_t next = at[s];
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
// posAt(i) for i from 0 to n - 1, given to use(n, sizeAt, posAt).
template <typename Use>
void SortedBySize(const FileCatalogue& catalogue, WorkerPool* pool, Use use) {
  const auto count = static_cast<std::size_t>(catalogue.size());
  const Slices slices(count, pool);
  std::vector<std::int64_t> largest(slices.count(), 0);
  slices.Run([&](std::size_t s, std::size_t begin, std::size_t end) {
    for (std::size_t pos = begin; pos < end; ++pos) {
      largest[s] = std::max(largest[s], PairableSize(catalogue, static_cast<std::int32_t>(pos)));
    }
  });
  const auto largestSize =
      static_cast<std::uint64_t>(*std::max_element(largest.begin(), largest.end()));
  const int positionBits = static_cast<int>(std::bit_width(count));
  const int sizeBits = static_cast<int>(std::bit_width(largestSize));
  if (positionBits + sizeBits <= 64) {
    const SortedRecords<std::uint64_t> sorted = SortedEntries<std::uint64_t>(
        catalogue, pool,
        [&](std::uint64_t size, std::int32_t pos) {
          return size << positionBits | static_cast<std::uint64_t>(pos);
        },
        [](std::uint64_t k) { return k; }, positionBits, sizeBits);
    const std::uint64_t* keys = sorted.entries.get();
    const std::uint64_t positionMask = (std::uint64_t{1} << positionBits) - 1;
    use(
        sorted.n, [&](std::size_t i) { return keys[i] >> positionBits; },
        [&](std::size_t i) { return static_cast<std::int32_t>(keys[i] & positionMask); });
    return;
  }
  const SortedRecords<SizedRecord> sorted = SortedEntries<SizedRecord>(
      catalogue, pool,
      [](std::uint64_t size, std::int32_t pos) {
        return SizedRecord{size, pos};
      },
      [](const SizedRecord& e) { return e.size; }, 0, sizeBits);
  const SizedRecord* entries = sorted.entries.get();
  use(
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

// The candidate sets of some runs of one size, their files numbered from 0, to be joined behind
// those of the runs before them.
struct SetsPart {
  std::vector<CandidateSet> sets;
  std::vector<std::uint32_t> fileEnds;  // per file, where its records end in records
  std::vector<std::int32_t> records;
  std::vector<std::pair<std::uint32_t, FileId>> lookedUp;
};

// Stage 3 for the records of one size: records of one file folded, the set kept where two or
// more distinct files are left.
void FoldSize(std::int64_t size, std::vector<IdentifiedRecord>& group, SetsPart& part) {
  std::sort(group.begin(), group.end(), ByIdThenPosition);
  std::size_t distinct = 0;
  for (std::size_t i = 0; i < group.size(); ++i) {
    distinct += (i == 0 || group[i].id != group[i - 1].id) ? 1U : 0U;
  }
  if (distinct < 2) {
    return;
  }
  CandidateSet set;
  set.size = size;
  set.filesBegin = static_cast<std::uint32_t>(part.fileEnds.size());
  for (std::size_t i = 0; i < group.size(); ++i) {
    if (i > 0 && group[i].id != group[i - 1].id) {
      part.fileEnds.push_back(static_cast<std::uint32_t>(part.records.size()));
    }
    if (group[i].lookedUp && (i == 0 || group[i].id != group[i - 1].id)) {
      part.lookedUp.emplace_back(static_cast<std::uint32_t>(part.fileEnds.size()), group[i].id);
    }
    part.records.push_back(group[i].pos);
  }
  part.fileEnds.push_back(static_cast<std::uint32_t>(part.records.size()));
  set.filesEnd = static_cast<std::uint32_t>(part.fileEnds.size());
  part.sets.push_back(set);
}

}  // namespace

CandidateSets BuildCandidateSets(const FileCatalogue& catalogue, WorkerPool* pool,
                                 std::size_t recordsPerJob) {
  CandidateSets out;
  SortedBySize(catalogue, pool, [&](std::size_t n, auto sizeAt, auto posAt) {
    // Jobs of whole sizes, of about recordsPerJob records each.
    std::vector<std::size_t> jobBegin;
    for (std::size_t begin = 0; begin < n;) {
      jobBegin.push_back(begin);
      std::size_t end = std::min(n, begin + std::max<std::size_t>(recordsPerJob, 1));
      while (end < n && sizeAt(end) == sizeAt(end - 1)) {
        ++end;
      }
      begin = end;
    }
    jobBegin.push_back(n);
    std::vector<SetsPart> parts(jobBegin.size() - 1);
    const auto fold = [&](std::size_t job, unsigned) {
      std::vector<IdentifiedRecord> group;
      for (std::size_t begin = jobBegin[job]; begin < jobBegin[job + 1];) {
        std::size_t end = begin + 1;
        while (end < jobBegin[job + 1] && sizeAt(end) == sizeAt(begin)) {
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
          FoldSize(static_cast<std::int64_t>(sizeAt(begin)), group, parts[job]);
        }
        begin = end;
      }
    };
    if (pool != nullptr) {
      pool->Run(parts.size(), fold);
    } else {
      for (std::size_t job = 0; job < parts.size(); ++job) {
        fold(job, 0);
      }
    }
    // Reserved exactly, since these arrays live through the reading stages beside the catalogue.
    std::size_t sets = 0;
    std::size_t files = 0;
    std::size_t records = 0;
    std::size_t lookedUp = 0;
    for (const SetsPart& part : parts) {
      sets += part.sets.size();
      files += part.fileEnds.size();
      records += part.records.size();
      lookedUp += part.lookedUp.size();
    }
    out.sets.reserve(sets);
    out.fileStart_.reserve(files + 1);
    out.recordPositions_.reserve(records);
    out.lookedUp_.reserve(lookedUp);
    for (SetsPart& part : parts) {
      const std::uint32_t fileBase = out.fileCount();
      const auto recordBase = static_cast<std::uint32_t>(out.recordPositions_.size());
      for (CandidateSet set : part.sets) {
        set.filesBegin += fileBase;
        set.filesEnd += fileBase;
        out.sets.push_back(set);
      }
      for (const std::uint32_t end : part.fileEnds) {
        out.fileStart_.push_back(end + recordBase);
      }
      out.recordPositions_.insert(out.recordPositions_.end(), part.records.begin(),
                                  part.records.end());
      for (const auto& [file, id] : part.lookedUp) {
        out.lookedUp_.emplace_back(file + fileBase, id);
      }
      part = SetsPart{};  // its memory back before the next part's is copied
    }
  });
  return out;
}

}  // namespace quorvane
