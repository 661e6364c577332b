// Size grouping by a least-significant-digit radix sort, which keeps positions ascending within
// a size and costs a few linear passes even for a million records of distinct sizes.
#include "candidate_sets.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <bit>

#include "posix_file.h"

namespace quorvane {
namespace {

struct SizedRecord {
  std::uint64_t size;
  std::int32_t pos;
};

constexpr int kDigitBits = 11;
constexpr std::size_t kBuckets = std::size_t{1} << kDigitBits;

// Stable sort by size; entries arrive in ascending position, so they leave ascending by (size,
// position).
void SortBySize(std::vector<SizedRecord>& entries) {
  std::uint64_t largest = 0;
  for (const SizedRecord& e : entries) {
    largest = std::max(largest, e.size);
  }
  const int bits = static_cast<int>(std::bit_width(largest));
  std::vector<SizedRecord> spare(entries.size());
  for (int shift = 0; shift < bits; shift += kDigitBits) {
    std::array<std::size_t, kBuckets> start{};
    for (const SizedRecord& e : entries) {
      ++start[(e.size >> shift) & (kBuckets - 1)];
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
    for (const SizedRecord& e : entries) {
      spare[start[(e.size >> shift) & (kBuckets - 1)]++] = e;
    }
    entries.swap(spare);
  }
}

struct IdentifiedRecord {
  FileId id;
  std::int32_t pos;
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

// The record's id, or what stat() says now when the walk could not tell; {0, 0} when neither.
FileId KnownId(const FileRecord& record) {
  if (record.id != FileId{}) {
    return record.id;
  }
  struct stat status {};
  if (::stat(ResolvePath(FullPath(record)).c_str(), &status) != 0) {
    return FileId{};
  }
  return IdOf(status);
}

// Folds one size group onto its distinct files and keeps it when two or more remain.
void AddSizeGroup(std::int64_t size, std::vector<IdentifiedRecord>& group, CandidateSets& out) {
  std::erase_if(group, [](const IdentifiedRecord& r) { return r.id == FileId{}; });
  std::sort(group.begin(), group.end(), ByIdThenPosition);
  std::size_t distinct = 0;
  for (std::size_t i = 0; i < group.size(); ++i) {
    distinct += (i == 0 || group[i].id != group[i - 1].id) ? 1 : 0;
  }
  if (distinct < 2) {
    return;
  }
  CandidateSet set;
  set.size = size;
  set.filesBegin = static_cast<std::uint32_t>(out.files.size());
  for (std::size_t i = 0; i < group.size(); ++i) {
    if (i == 0 || group[i].id != group[i - 1].id) {
      CandidateFile file;
      file.id = group[i].id;
      file.firstRecord = group[i].pos;
      file.recordsBegin = static_cast<std::uint32_t>(out.recordPositions.size());
      out.files.push_back(file);
    }
    out.recordPositions.push_back(group[i].pos);
    out.files.back().recordsEnd = static_cast<std::uint32_t>(out.recordPositions.size());
  }
  set.filesEnd = static_cast<std::uint32_t>(out.files.size());
  out.sets.push_back(set);
}

}  // namespace

CandidateSets BuildCandidateSets(const FileCatalogue& catalogue) {
  CandidateSets out;
  std::vector<SizedRecord> entries;
  entries.reserve(static_cast<std::size_t>(catalogue.size()));
  for (std::int32_t pos = 0; pos < catalogue.size(); ++pos) {
    const std::int64_t size = catalogue[pos].size;
    if (size > 0) {  // empty files are never pairs, and no length is negative
      entries.push_back(SizedRecord{static_cast<std::uint64_t>(size), pos});
    }
  }
  SortBySize(entries);

  std::vector<IdentifiedRecord> group;
  for (std::size_t begin = 0; begin < entries.size();) {
    std::size_t end = begin + 1;
    while (end < entries.size() && entries[end].size == entries[begin].size) {
      ++end;
    }
    if (end - begin >= 2) {
      group.clear();
      for (std::size_t i = begin; i < end; ++i) {
        group.push_back(IdentifiedRecord{KnownId(catalogue[entries[i].pos]), entries[i].pos});
      }
      AddSizeGroup(static_cast<std::int64_t>(entries[begin].size), group, out);
    }
    begin = end;
  }
  return out;
}

}  // namespace quorvane
