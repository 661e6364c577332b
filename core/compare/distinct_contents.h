// SPDX-License-Identifier: GPL-3.0-or-later
// DistinctContents: the distinct contents, all of one length, that a read has met so far, each
// found again by its bytes; for the reading stages of the pairing pass (content_reader.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace quorvane {

// Up to this many distinct contents, comparing a file with each of them is cheaper than hashing.
inline constexpr std::size_t kContentsWithoutHash = 8;

// A fast 64-bit hash; it only finds candidates, memcmp decides.
std::uint64_t HashBytes(const unsigned char* p, std::size_t n);

// Distinct contents of equal length, found one after another: Find() gives the index of the
// content equal to the given bytes, adding them as a new one when there is none.
class DistinctContents {
 public:
  explicit DistinctContents(std::size_t length) : length_(length) {}

  // bytes must stay where they are while this lives; hash, when known, spares hashing again.
  std::uint32_t Find(const unsigned char* bytes, const std::uint64_t* known = nullptr) {
    std::uint64_t hash = 0;
    if (!hashing_) {
      for (std::size_t c = 0; c < contents_.size(); ++c) {
        if (std::memcmp(bytes, contents_[c].bytes, length_) == 0) {
          return static_cast<std::uint32_t>(c);
        }
      }
    } else {
      hash = known != nullptr ? *known : HashBytes(bytes, length_);
      const auto [from, to] = byHash_.equal_range(hash);
      for (auto it = from; it != to; ++it) {
        if (std::memcmp(bytes, contents_[it->second].bytes, length_) == 0) {
          return it->second;
        }
      }
      byHash_.emplace(hash, static_cast<std::uint32_t>(contents_.size()));
    }
    contents_.push_back(Content{bytes, hash, hashing_ || known != nullptr});
    if (known != nullptr) {
      contents_.back().hash = *known;
    }
    if (!hashing_ && contents_.size() == kContentsWithoutHash) {
      hashing_ = true;  // from here on each is hashed; the contents so far get theirs now
      for (std::size_t c = 0; c < contents_.size(); ++c) {
        byHash_.emplace(HashOf(c), static_cast<std::uint32_t>(c));
      }
    }
    return static_cast<std::uint32_t>(contents_.size() - 1);
  }
  std::size_t size() const { return contents_.size(); }
  const unsigned char* bytes(std::size_t c) const { return contents_[c].bytes; }
  std::uint64_t HashOf(std::size_t c) {
    Content& content = contents_[c];
    if (!content.hashed) {
      content.hash = HashBytes(content.bytes, length_);
      content.hashed = true;
    }
    return content.hash;
  }

 private:
  struct Content {
    const unsigned char* bytes;
    std::uint64_t hash;
    bool hashed;
  };
  std::size_t length_;
  std::vector<Content> contents_;
  bool hashing_ = false;
  std::unordered_multimap<std::uint64_t, std::uint32_t> byHash_;
};

}  // namespace quorvane
