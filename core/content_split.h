// The reading stages of the pairing pass, for one candidate set at a time: the set's files are
// split into classes of byte-for-byte identical content, first by a small sample of each file
// (its first block, then its last block), then by the rest read in lockstep, chunk by chunk.
// Every byte of a file is read at most once, and a file that stops matching every other file is
// read no more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "candidate_sets.h"
#include "file_catalogue.h"
#include "posix_file.h"

namespace quorvane {

// The resources one splitter may hold at once.
struct SplitLimits {
  // Files kept open between reads; the others of a large set are opened anew for each read.
  std::size_t openFiles = 256;
  // Bytes of read buffers to stay within: a set of many files gets smaller blocks and chunks.
  // (Beyond memory / 256 files of one size, each distinct first block takes 256 bytes.)
  std::size_t memory = std::size_t{32} << 20;
};

// Scratch space and counters of one worker thread; Split() may be called for many sets in turn.
class ContentSplitter {
 public:
  ContentSplitter(const FileCatalogue& catalogue, const CandidateSets& candidates,
                  SplitLimits limits);
  ContentSplitter(const ContentSplitter&) = delete;
  ContentSplitter& operator=(const ContentSplitter&) = delete;

  // Sets classOf[f], for every file f of set (file numbers of CandidateSets), to the number
  // of the first file of its class of identical content, or to -1 when no other file of the set
  // has the same content or the file could not be read as the regular file of set.size bytes
  // the walk saw. Writes nothing outside the set's range of classOf.
  void Split(const CandidateSet& set, std::int32_t* classOf);

  // Bytes read from files so far.
  std::int64_t bytesRead() const { return bytesRead_; }

 private:
  // A growable buffer that is not cleared when it grows: every byte is read into before use.
  // Its pages are mapped for it alone, so that they go back to the system when it is released
  // rather than staying behind in the worker thread's own malloc arena.
  class Buffer {
   public:
    Buffer() = default;
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    ~Buffer() { Release(); }
    unsigned char* Reserve(std::size_t size);
    void Release();
    std::size_t capacity() const { return capacity_; }

   private:
    unsigned char* bytes_ = nullptr;
    std::size_t capacity_ = 0;
  };
  struct Member {
    std::uint32_t file = 0;  // file number in CandidateSets
    FileHandle handle;       // open between reads while the open-file budget allows
  };
  // Members that agree so far, and where the next read of them starts.
  struct Pending {
    std::vector<std::uint32_t> members;
    std::int64_t offset = 0;
    std::size_t chunk = 0;
  };
  using Groups = std::vector<std::vector<std::uint32_t>>;

  OpenedFile OpenMember(const Member& member) const;
  bool ReadInto(int fd, unsigned char* into, std::size_t length, std::int64_t offset);
  bool ReadMember(std::uint32_t member, unsigned char* into, std::size_t length,
                  std::int64_t offset);
  void KeepOpen(Member& member, OpenedFile& opened);
  void Release(std::uint32_t member);
  // Reads length bytes of every member with read(member, into) and groups the members by
  // exactly equal bytes; members whose read fails are released and left out.
  template <typename Read>
  Groups ReadAndGroup(const std::vector<std::uint32_t>& members, Buffer& buffer, std::size_t length,
                      Read read);
  void Emit(const std::vector<std::uint32_t>& members, std::int32_t* classOf);
  void SplitByLastBlock(std::vector<std::uint32_t>& group, std::int32_t* classOf);

  const FileCatalogue& catalogue_;
  const CandidateSets& candidates_;
  SplitLimits limits_;
  std::int64_t size_ = 0;   // the size of the set being split
  std::int64_t block_ = 0;  // the length of its sampled first and last blocks
  std::vector<Pending> pending_;
  std::vector<Member> members_;
  std::size_t openNow_ = 0;
  Buffer samples_;
  Buffer chunks_;
  // ReadAndGroup's scratch: per group the slot of its first member, and the groups by the hash
  // of their bytes.
  std::vector<std::uint32_t> firstSlot_;
  std::unordered_multimap<std::uint64_t, std::uint32_t> byHash_;
  std::int64_t bytesRead_ = 0;
};

}  // namespace quorvane
