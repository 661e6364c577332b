// How a candidate set is split:
//  1. Each file is opened once and checked to be the regular file of the set's size and id that
//     the walk saw; its first and last block are read (the whole file when that is all of it).
//  2. Files with byte-identical samples form groups; a file alone in its group is done with.
//  3. The rest of each group, between the two sampled blocks, is read in lockstep: one chunk of
//     every member, then the group splits by exact chunk content, and the next chunk (twice as
//     large, up to a limit) is read only for members that still have a partner. A group that
//     reaches the end holds identical files.
// Exact comparison is by memcmp against the first member of each group found so far; in groups
// of more than a few members a fast hash sorts the members first, so that memcmp only confirms.
#include "content_split.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace quorvane {
namespace {

constexpr std::int64_t kSampleBlock = 4096;
constexpr std::int64_t kSmallestSampleBlock = 256;
constexpr std::size_t kFirstChunk = std::size_t{64} << 10;
constexpr std::size_t kLargestChunk = std::size_t{2} << 20;
constexpr std::size_t kSmallestChunk = 512;
// Up to this many members, comparing each with the groups found so far is cheaper than hashing.
constexpr std::size_t kGroupsWithoutHash = 8;
// Files from this size on are read far ahead by the kernel.
constexpr std::int64_t kSequentialHint = std::int64_t{1} << 20;

std::uint64_t Load64(const unsigned char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// A fast 64-bit hash in four independent lanes; it only orders members, memcmp decides.
std::uint64_t HashBytes(const unsigned char* p, std::size_t n) {
  constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ULL;
  constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4FULL;
  std::uint64_t lane[4] = {kPrime1, kPrime2, ~kPrime1, ~kPrime2};
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    for (int k = 0; k < 4; ++k) {
      lane[k] = std::rotl(lane[k] + Load64(p + i + 8 * k) * kPrime2, 31) * kPrime1;
    }
  }
  std::uint64_t h = std::rotl(lane[0], 1) + std::rotl(lane[1], 7) + std::rotl(lane[2], 12) +
                    std::rotl(lane[3], 18) + n;
  for (; i + 8 <= n; i += 8) {
    h = std::rotl(h ^ (Load64(p + i) * kPrime2), 27) * kPrime1;
  }
  for (; i < n; ++i) {
    h = std::rotl(h ^ (p[i] * kPrime1), 11) * kPrime2;
  }
  h ^= h >> 33;
  h *= kPrime2;
  h ^= h >> 29;
  return h;
}

}  // namespace

unsigned char* ContentSplitter::Buffer::Reserve(std::size_t size) {
  if (size > capacity_) {
    bytes_ = std::make_unique_for_overwrite<unsigned char[]>(size);
    capacity_ = size;
  }
  return bytes_.get();
}

ContentSplitter::ContentSplitter(const FileCatalogue& catalogue, const CandidateSets& candidates,
                                 SplitLimits limits)
    : catalogue_(catalogue), candidates_(candidates), limits_(limits) {}

OpenedFile ContentSplitter::OpenMember(const Member& member) const {
  const CandidateFile& file = candidates_.files[member.file];
  OpenedFile opened = OpenForReading(FullPath(catalogue_[file.firstRecord]));
  if (opened.error == 0 &&
      (!S_ISREG(opened.status.st_mode) || opened.status.st_size != static_cast<off_t>(size_) ||
       IdOf(opened.status) != file.id)) {
    // Changed since the walk: another length, no longer a regular file, or another file put in
    // its place. Its content is no longer what the catalogue lists, so it pairs with nothing.
    opened.handle = FileHandle();
    opened.error = -1;
  }
  return opened;
}

bool ContentSplitter::ReadInto(int fd, unsigned char* into, std::size_t length,
                               std::int64_t offset) {
  const std::int64_t got = ReadAt(fd, into, length, offset);
  if (got > 0) {
    bytesRead_ += got;
  }
  return got == static_cast<std::int64_t>(length);  // short: the file was cut meanwhile
}

bool ContentSplitter::ReadMember(std::uint32_t member, unsigned char* into, std::size_t length,
                                 std::int64_t offset) {
  Member& m = members_[member];
  if (m.handle.valid()) {
    return ReadInto(m.handle.get(), into, length, offset);
  }
  OpenedFile opened = OpenMember(m);
  if (opened.error != 0 || !ReadInto(opened.handle.get(), into, length, offset)) {
    return false;
  }
  KeepOpen(m, opened);
  return true;
}

void ContentSplitter::KeepOpen(Member& member, OpenedFile& opened) {
  if (openNow_ < limits_.openFiles) {
    member.handle = std::move(opened.handle);
    ++openNow_;
  }
}

void ContentSplitter::Release(std::uint32_t member) {
  FileHandle& handle = members_[member].handle;
  if (handle.valid()) {
    handle = FileHandle();
    --openNow_;
  }
}

ContentSplitter::Groups ContentSplitter::GroupEqual(const std::vector<std::uint32_t>& items,
                                                    const unsigned char* slots,
                                                    std::size_t length) {
  Groups groups;
  std::vector<std::uint32_t> firstSlot;  // per group, the slot its bytes are compared against
  const auto place = [&](std::uint32_t slot, std::size_t groupsFrom) {
    const unsigned char* bytes = slots + slot * length;
    for (std::size_t g = groupsFrom; g < groups.size(); ++g) {
      if (std::memcmp(bytes, slots + firstSlot[g] * length, length) == 0) {
        groups[g].push_back(items[slot]);
        return;
      }
    }
    groups.push_back({items[slot]});
    firstSlot.push_back(slot);
  };
  const auto n = static_cast<std::uint32_t>(items.size());
  if (n <= kGroupsWithoutHash) {
    for (std::uint32_t slot = 0; slot < n; ++slot) {
      place(slot, 0);
    }
    return groups;
  }
  hashes_.resize(n);
  order_.resize(n);
  for (std::uint32_t slot = 0; slot < n; ++slot) {
    hashes_[slot] = HashBytes(slots + slot * length, length);
    order_[slot] = slot;
  }
  std::sort(order_.begin(), order_.end(), [&](std::uint32_t a, std::uint32_t b) {
    return hashes_[a] != hashes_[b] ? hashes_[a] < hashes_[b] : a < b;
  });
  for (std::uint32_t i = 0; i < n;) {
    const std::size_t groupsFrom = groups.size();  // only members of equal hash can be equal
    std::uint32_t j = i;
    for (; j < n && hashes_[order_[j]] == hashes_[order_[i]]; ++j) {
      place(order_[j], groupsFrom);
    }
    i = j;
  }
  return groups;
}

void ContentSplitter::Emit(const std::vector<std::uint32_t>& members, std::int32_t* classOf) {
  const auto label = static_cast<std::int32_t>(members_[members.front()].file);
  for (const std::uint32_t member : members) {
    classOf[members_[member].file] = label;
    Release(member);
  }
}

void ContentSplitter::Split(const CandidateSet& set, std::int32_t* classOf) {
  size_ = set.size;
  const std::size_t count = set.filesEnd - set.filesBegin;
  members_.clear();
  members_.resize(count);
  openNow_ = 0;
  for (std::size_t i = 0; i < count; ++i) {
    members_[i].file = set.filesBegin + static_cast<std::uint32_t>(i);
    classOf[set.filesBegin + i] = -1;
  }

  // Stage: samples. Large sets take smaller blocks, so that all samples fit the memory bound.
  const std::int64_t block = std::clamp(static_cast<std::int64_t>(limits_.memory / (2 * count)),
                                        kSmallestSampleBlock, kSampleBlock);
  const bool whole = size_ <= 2 * block;  // the sample is the whole file: nothing left to read
  const auto sampleLength = static_cast<std::size_t>(whole ? size_ : 2 * block);
  unsigned char* samples = samples_.Reserve(count * sampleLength);
  std::vector<std::uint32_t> live;
  live.reserve(count);
  for (std::uint32_t member = 0; member < count; ++member) {
    OpenedFile opened = OpenMember(members_[member]);
    if (opened.error != 0) {
      continue;
    }
    unsigned char* into = samples + live.size() * sampleLength;
    const int fd = opened.handle.get();
    const auto blockLength = static_cast<std::size_t>(block);
    const bool read = whole ? ReadInto(fd, into, sampleLength, 0)
                            : ReadInto(fd, into, blockLength, 0) &&
                                  ReadInto(fd, into + blockLength, blockLength, size_ - block);
    if (!read) {
      continue;
    }
    live.push_back(member);
    if (!whole) {
      if (size_ >= kSequentialHint) {
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
      }
      KeepOpen(members_[member], opened);
    }
  }

  std::vector<Pending> pending;
  for (std::vector<std::uint32_t>& group : GroupEqual(live, samples, sampleLength)) {
    if (group.size() < 2) {
      Release(group.front());
    } else if (whole) {
      Emit(group, classOf);
    } else {
      pending.push_back(Pending{std::move(group), block, kFirstChunk});
    }
  }

  // Stage: the bytes between the sampled blocks, in lockstep. Depth first, so that one chunk
  // buffer serves every group in turn.
  const std::int64_t end = size_ - block;
  while (!pending.empty()) {
    Pending group = std::move(pending.back());
    pending.pop_back();
    if (group.offset >= end) {
      Emit(group.members, classOf);
      continue;
    }
    const std::size_t bound = std::max(kSmallestChunk, limits_.memory / group.members.size());
    const auto length = static_cast<std::size_t>(std::min<std::int64_t>(
        end - group.offset, static_cast<std::int64_t>(std::min(group.chunk, bound))));
    unsigned char* chunks = chunks_.Reserve(group.members.size() * length);
    live.clear();
    for (const std::uint32_t member : group.members) {
      if (ReadMember(member, chunks + live.size() * length, length, group.offset)) {
        live.push_back(member);
      } else {
        Release(member);
      }
    }
    const std::int64_t next = group.offset + static_cast<std::int64_t>(length);
    const std::size_t nextChunk = std::min(group.chunk * 2, kLargestChunk);
    for (std::vector<std::uint32_t>& part : GroupEqual(live, chunks, length)) {
      if (part.size() < 2) {
        Release(part.front());
      } else {
        pending.push_back(Pending{std::move(part), next, nextChunk});
      }
    }
  }
  members_.clear();
  openNow_ = 0;
}

}  // namespace quorvane
