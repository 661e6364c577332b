// SPDX-License-Identifier: GPL-3.0-or-later
// Size grouping by a least-significant-digit radix sort on the size alone: being stable, it keeps
// positions ascending within a size, and it costs a few linear passes even for a million
// records of distinct sizes. Size and position usually fit one 64-bit word together, which
// halves the memory the sort needs; only absurdly large sizes take 16-byte entries.
#include "candidate_sets.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <bit>

#include "posix_file.h"

namespace quorvane {
namespace {

constexpr int kDigitBits = 11;
constexpr std::size_t kBuckets = std::size_t{1} << kDigitBits;

// Stable radix sort of entries by the bits of key(e) from fromBit to toBit.
template <typename Entry, typename Key>
void RadixSort(std::vector<Entry>& entries, Key key, int fromBit, int toBit) {
  std::vector<Entry> spare(entries.size());
  for (int shift = fromBit; shift < toBit; shift += kDigitBits) {
    std::array<std::size_t, kBuckets> start{};
    for (const Entry& e : entries) {
      ++start[(key(e) >> shift) & (kBuckets - 1)];
    }
    if (std::find(start.begin(), start.end(), entries.size()) != start.end()) {
      continue;  // every entry has the same digit here: this pass would not move anything
    }
    std::size_t sum = 0;
    for (std::size_t& s : start) {
      const std::size_t count = s;
      s = sum;
      sum += count;
    }
    for (const Entry& e : entries) {
      spare[start[(key(e) >> shift) & (kBuckets - 1)]++] = e;
    }
    entries.swap(spare);
  }
}

struct SizedRecord {
  std::uint64_t size;
  std::int32_t pos;
};

// The size by which a record is grouped, or 0 for a record that never pairs: empty files are
// never pairs, no length is negative, and files the walk marked as never to be read stay unread.
std::int64_t PairableSize(const FileCatalogue& catalogue, std::int32_t pos) {
  return catalogue.NeverReadAt(pos) ? 0 : catalogue.SizeAt(pos);
}

// Calls reserve(runs, records) once with the number of runs of two or more records of one
// positive size and the records they hold, then run(size, positions) for every such run, with
// its positions ascending.
template <typename Reserve, typename Run>
void ForEachSharedSize(const FileCatalogue& catalogue, Reserve reserve, Run run) {
  const auto count = static_cast<std::size_t>(catalogue.size());
  std::uint64_t largest = 0;
  std::size_t positive = 0;
  for (std::int32_t pos = 0; pos < catalogue.size(); ++pos) {
    const std::int64_t size = PairableSize(catalogue, pos);
    if (size > 0) {
      largest = std::max(largest, static_cast<std::uint64_t>(size));
      ++positive;
    }
  }
  const int positionBits = static_cast<int>(std::bit_width(count));
  const int sizeBits = static_cast<int>(std::bit_width(largest));
  std::vector<std::int32_t> positions;
  const auto emitRuns = [&](std::size_t n, auto sizeAt, auto posAt) {
    std::size_t runs = 0;
    std::size_t shared = 0;
    for (std::size_t begin = 0; begin < n;) {
      std::size_t end = begin + 1;
      while (end < n && sizeAt(end) == sizeAt(begin)) {
        ++end;
      }
      if (end - begin >= 2) {
        ++runs;
        shared += end - begin;
      }
      begin = end;
    }
    reserve(runs, shared);
    for (std::size_t begin = 0; begin < n;) {
      std::size_t end = begin + 1;
      while (end < n && sizeAt(end) == sizeAt(begin)) {
        ++end;
      }
      if (end - begin >= 2) {
        positions.clear();
        for (std::size_t i = begin; i < end; ++i) {
          positions.push_back(posAt(i));
        }
        run(static_cast<std::int64_t>(sizeAt(begin)), positions);
      }
      begin = end;
    }
  };
  if (positionBits + sizeBits <= 64) {
    std::vector<std::uint64_t> keys;
    keys.reserve(positive);
    for (std::int32_t pos = 0; pos < catalogue.size(); ++pos) {
      const std::int64_t size = PairableSize(catalogue, pos);
      if (size > 0) {
        keys.push_back(static_cast<std::uint64_t>(size) << positionBits |
                       static_cast<std::uint64_t>(pos));
      }
    }
    RadixSort(
        keys, [](std::uint64_t k) { return k; }, positionBits, positionBits + sizeBits);
    const std::uint64_t positionMask = (std::uint64_t{1} << positionBits) - 1;
    emitRuns(
        keys.size(), [&](std::size_t i) { return keys[i] >> positionBits; },
        [&](std::size_t i) { return static_cast<std::int32_t>(keys[i] & positionMask); });
    return;
  }
  std::vector<SizedRecord> entries;
  entries.reserve(positive);
  for (std::int32_t pos = 0; pos < catalogue.size(); ++pos) {
    const std::int64_t size = PairableSize(catalogue, pos);
    if (size > 0) {
      entries.push_back(SizedRecord{static_cast<std::uint64_t>(size), pos});
    }
  }
  RadixSort(
      entries, [](const SizedRecord& e) { return e.size; }, 0, sizeBits);
  emitRuns(
      entries.size(), [&](std::size_t i) { return entries[i].size; },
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

CandidateSets BuildCandidateSets(const FileCatalogue& catalogue) {
  CandidateSets out;
  std::vector<IdentifiedRecord> group;
  // Reserved exactly, since these arrays live through the reading stages beside the catalogue.
  const auto reserve = [&](std::size_t runs, std::size_t records) {
    out.sets.reserve(runs);
    out.fileStart_.reserve(records + 1);
    out.recordPositions_.reserve(records);
  };
  ForEachSharedSize(
      catalogue, reserve, [&](std::int64_t size, const std::vector<std::int32_t>& run) {
        group.clear();
        for (const std::int32_t pos : run) {
          if (const FileId known = catalogue.IdAt(pos); known != FileId{}) {
            group.push_back(IdentifiedRecord{known, pos, false});
          } else if (const FileId id = LookUpId(catalogue[pos]); id != FileId{}) {
            group.push_back(IdentifiedRecord{id, pos, true});
          }  // else: which file it is cannot be told, so it could be a copy's own second name
        }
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
        set.filesBegin = out.fileCount();
        for (std::size_t i = 0; i < group.size(); ++i) {
          if (i > 0 && group[i].id != group[i - 1].id) {
            out.fileStart_.push_back(static_cast<std::uint32_t>(out.recordPositions_.size()));
          }
          if (group[i].lookedUp && (i == 0 || group[i].id != group[i - 1].id)) {
            out.lookedUp_.emplace_back(static_cast<std::uint32_t>(out.fileStart_.size() - 1),
                                       group[i].id);
          }
          out.recordPositions_.push_back(group[i].pos);
        }
        out.fileStart_.push_back(static_cast<std::uint32_t>(out.recordPositions_.size()));
        set.filesEnd = out.fileCount();
        out.sets.push_back(set);
      });
  return out;
}

}  // namespace quorvane
