// How a candidate set is split:
//  1. Each file is opened once and checked to be the regular file of the set's size and id that
//     the walk saw; its first block is read (the whole file when that is all of it).
//  2. Files with byte-identical first blocks form groups; a file alone in its group is done
//     with: most files of a shared size differ here, after one read.
//  3. Each group reads its members' last blocks and splits again. Files that differ near their
//     end (appended logs, edited trailers) drop out without being read through.
//  4. The rest of each group, between the two sampled blocks, is read in lockstep: one chunk of
//     every member, then the group splits by exact chunk content, and the next chunk (twice as
//     large, up to a limit) is read only for members that still have a partner. A group that
//     reaches the end holds identical files.
// Exact comparison is by memcmp against the first member of each group found so far; once a
// group has split more than a few ways, a fast hash narrows memcmp down to the parts whose hash
// agrees, so that a set of thousands of different files is not compared all against all.
#include "content_split.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <numeric>

namespace quorvane {
namespace {

constexpr std::int64_t kSampleBlock = 4096;
constexpr std::int64_t kSmallestSampleBlock = 256;
constexpr std::size_t kFirstChunk = std::size_t{32} << 10;
constexpr std::size_t kLargestChunk = std::size_t{2} << 20;
constexpr std::size_t kSmallestChunk = 512;
// Up to this many groups, comparing a member with each of them is cheaper than hashing it.
constexpr std::size_t kGroupsWithoutHash = 8;
// Buffers up to this size are kept from one set to the next.
constexpr std::size_t kKeptBuffer = std::size_t{8} << 20;
// Files from this size on are read far ahead by the kernel.
constexpr std::int64_t kSequentialHint = std::int64_t{1} << 20;

std::uint64_t Load64(const unsigned char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// A fast 64-bit hash in four independent lanes; it only finds candidates, memcmp decides.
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
    // Grown generously, since each new mapping costs page faults and each unmapping a TLB
    // flush on every core that runs a worker; pages never touched cost no memory.
    size = std::max({size, 2 * capacity_, std::size_t{256} << 10});
    Release();
    void* pages = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) {
      std::abort();  // like operator new without memory, but without an exception to escape
    }
    bytes_ = static_cast<unsigned char*>(pages);
    capacity_ = size;
  }
  return bytes_;
}

void ContentSplitter::Buffer::Release() {
  if (bytes_ != nullptr) {
    ::munmap(bytes_, capacity_);
    bytes_ = nullptr;
    capacity_ = 0;
  }
}

ContentSplitter::ContentSplitter(const FileCatalogue& catalogue, const CandidateSets& candidates,
                                 SplitLimits limits)
    : catalogue_(catalogue), candidates_(candidates), limits_(limits) {}

OpenedFile ContentSplitter::OpenMember(const Member& member) const {
  OpenedFile opened = OpenForReading(FullPath(catalogue_[candidates_.firstRecord(member.file)]));
  if (opened.error == 0 &&
      (!S_ISREG(opened.status.st_mode) || opened.status.st_size != static_cast<off_t>(size_) ||
       IdOf(opened.status) != candidates_.id(catalogue_, member.file))) {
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

template <typename Read>
ContentSplitter::Groups ContentSplitter::ReadAndGroup(const std::vector<std::uint32_t>& members,
                                                      Buffer& buffer, std::size_t length,
                                                      Read read) {
  // Each member is read into the slot after those of the groups found so far and compared at
  // once with the first member of each group: a member that joins a group frees its slot again,
  // so a group of copies needs two slots however large it is. Up to a few groups, memcmp alone
  // is cheapest; beyond, a hash of each group's bytes narrows the memcmp down to the groups
  // whose hash agrees.
  Groups groups;
  firstSlot_.clear();
  byHash_.clear();
  bool hashing = false;
  unsigned char* slots = buffer.Reserve(members.size() * length);  // untouched pages are free
  const auto same = [&](const unsigned char* bytes, std::size_t g) {
    return std::memcmp(bytes, slots + firstSlot_[g] * length, length) == 0;
  };
  for (const std::uint32_t member : members) {
    unsigned char* bytes = slots + groups.size() * length;
    if (!read(member, bytes)) {
      Release(member);
      continue;
    }
    std::size_t found = groups.size();
    std::uint64_t hash = 0;
    if (!hashing) {
      for (std::size_t g = 0; g < groups.size() && found == groups.size(); ++g) {
        found = same(bytes, g) ? g : found;
      }
    } else {
      hash = HashBytes(bytes, length);
      const auto [from, to] = byHash_.equal_range(hash);
      for (auto it = from; it != to && found == groups.size(); ++it) {
        found = same(bytes, it->second) ? it->second : found;
      }
    }
    if (found < groups.size()) {
      groups[found].push_back(member);
      continue;
    }
    firstSlot_.push_back(static_cast<std::uint32_t>(groups.size()));
    groups.push_back({member});
    if (hashing) {
      byHash_.emplace(hash, static_cast<std::uint32_t>(groups.size() - 1));
    } else if (groups.size() == kGroupsWithoutHash) {
      hashing = true;  // from here on each member is hashed; the groups so far get theirs now
      for (std::size_t g = 0; g < groups.size(); ++g) {
        byHash_.emplace(HashBytes(slots + firstSlot_[g] * length, length),
                        static_cast<std::uint32_t>(g));
      }
    }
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

void ContentSplitter::SplitByLastBlock(std::vector<std::uint32_t>& group, std::int32_t* classOf) {
  // The last block, or what is left after the first one when that is less.
  const std::int64_t from = std::max(block_, size_ - block_);
  const auto length = static_cast<std::size_t>(size_ - from);
  const auto read = [&](std::uint32_t member, unsigned char* into) {
    return ReadMember(member, into, length, from);
  };
  for (std::vector<std::uint32_t>& part : ReadAndGroup(group, chunks_, length, read)) {
    if (part.size() < 2) {
      Release(part.front());
    } else if (from == block_) {
      Emit(part, classOf);  // first and last block were the whole file
    } else {
      pending_.push_back(Pending{std::move(part), block_, kFirstChunk});
    }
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

  // Stage: the first block of every file. Large sets take smaller blocks, so that all of them
  // fit the memory bound.
  block_ = std::min(size_, std::clamp(static_cast<std::int64_t>(limits_.memory / count),
                                      kSmallestSampleBlock, kSampleBlock));
  const auto blockLength = static_cast<std::size_t>(block_);
  const bool whole = size_ == block_;  // the first block is all there is
  const auto readFirst = [&](std::uint32_t member, unsigned char* into) {
    OpenedFile opened = OpenMember(members_[member]);
    if (opened.error != 0 || !ReadInto(opened.handle.get(), into, blockLength, 0)) {
      return false;
    }
    if (!whole) {
      if (size_ >= kSequentialHint) {
        ::posix_fadvise(opened.handle.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
      }
      KeepOpen(members_[member], opened);
    }
    return true;
  };
  std::vector<std::uint32_t> all(count);
  std::iota(all.begin(), all.end(), 0U);
  pending_.clear();
  for (std::vector<std::uint32_t>& group : ReadAndGroup(all, samples_, blockLength, readFirst)) {
    if (group.size() < 2) {
      Release(group.front());
    } else if (whole) {
      Emit(group, classOf);
    } else {
      // Stage: the last block, read only where the first blocks agreed.
      SplitByLastBlock(group, classOf);
    }
  }

  // Stage: the bytes between the two blocks, in lockstep. Depth first, so that one chunk buffer
  // serves every group in turn.
  const std::int64_t end = size_ - block_;
  while (!pending_.empty()) {
    Pending group = std::move(pending_.back());
    pending_.pop_back();
    if (group.offset >= end) {
      Emit(group.members, classOf);
      continue;
    }
    const std::size_t bound = std::max(kSmallestChunk, limits_.memory / group.members.size());
    const auto length = static_cast<std::size_t>(std::min<std::int64_t>(
        end - group.offset, static_cast<std::int64_t>(std::min(group.chunk, bound))));
    const auto read = [&](std::uint32_t member, unsigned char* into) {
      return ReadMember(member, into, length, group.offset);
    };
    const std::int64_t next = group.offset + static_cast<std::int64_t>(length);
    const std::size_t nextChunk = std::min(group.chunk * 2, kLargestChunk);
    for (std::vector<std::uint32_t>& part : ReadAndGroup(group.members, chunks_, length, read)) {
      if (part.size() < 2) {
        Release(part.front());
      } else {
        pending_.push_back(Pending{std::move(part), next, nextChunk});
      }
    }
  }
  members_.clear();
  openNow_ = 0;
  // A buffer grown for one large set is not kept through all the small ones after it.
  for (Buffer* buffer : {&samples_, &chunks_}) {
    if (buffer->capacity() > kKeptBuffer) {
      buffer->Release();
    }
  }
}

}  // namespace quorvane
