// SPDX-License-Identifier: GPL-3.0-or-later
// The reading stages: each reads one more part of every file of every group through the
// reader, and keeps the groups that still agree.
#include "content_split.h"

#include <algorithm>
#include <utility>

namespace quorvane {
namespace {

constexpr std::size_t kFirstChunk = std::size_t{32} << 10;
constexpr std::size_t kLargestChunk = std::size_t{2} << 20;
constexpr std::size_t kSmallestChunk = 512;

}  // namespace

Groups WholeSet(const CandidateSet& set) {
  Group all(set.filesEnd - set.filesBegin);
  for (std::uint32_t i = 0; i < all.size(); ++i) {
    all[i].file = set.filesBegin + i;
  }
  Groups groups;
  groups.push_back(std::move(all));
  return groups;
}

namespace {

// The parts of a read, as groups.
Groups GroupsOf(std::vector<ContentReader::Part> parts) {
  Groups groups;
  groups.reserve(parts.size());
  for (ContentReader::Part& part : parts) {
    groups.push_back(std::move(part.files));
  }
  return groups;
}

// The same read of every group.
Groups ReadEveryGroup(ContentReader& reader, const CandidateSet& set, Groups groups,
                      std::int64_t offset, std::int64_t length) {
  std::vector<ContentReader::GroupRead> reads;
  reads.reserve(groups.size());
  for (Group& group : groups) {
    reads.push_back({std::move(group), offset, static_cast<std::size_t>(length)});
  }
  return GroupsOf(reader.ReadAndSplit(set, std::move(reads)));
}

}  // namespace

std::int64_t LastBlockFrom(const ContentReader& reader, const CandidateSet& set) {
  const std::int64_t block = reader.BlockOf(set);
  return std::max(block, set.size - block);
}

Groups SplitByFirstBlock(ContentReader& reader, const CandidateSet& set, Groups groups) {
  return ReadEveryGroup(reader, set, std::move(groups), 0, reader.BlockOf(set));
}

Groups SplitByLastBlock(ContentReader& reader, const CandidateSet& set, Groups groups) {
  const std::int64_t from = LastBlockFrom(reader, set);
  if (from == set.size) {
    return groups;  // the first block was the whole file
  }
  return ReadEveryGroup(reader, set, std::move(groups), from, set.size - from);
}

RestSplit::RestSplit(const ContentReader& reader, const CandidateSet& set, Groups groups)
    : set_(set), end_(LastBlockFrom(reader, set)) {
  for (Group& group : groups) {
    if (reader.BlockOf(set) >= end_) {
      agreed_.push_back(std::move(group));  // the two blocks were all of it
    } else {
      pending_.push_back(Pending{std::move(group), reader.BlockOf(set), kFirstChunk});
    }
  }
}

std::size_t RestSplit::LengthOf(const ContentReader& reader, const Pending& group) const {
  const std::size_t bound = std::max(kSmallestChunk, reader.memory() / group.files.size());
  return static_cast<std::size_t>(std::min<std::int64_t>(
      end_ - group.offset, static_cast<std::int64_t>(std::min(group.chunk, bound))));
}

void RestSplit::Round(ContentReader& reader) {
  std::vector<Pending> round = std::move(pending_);
  pending_.clear();
  while (!round.empty() && !reader.stopped()) {
    // One step: a chunk of every file of as many groups as the buffers hold (one group when the
    // reader reads alone, so that one buffer serves each group in turn).
    std::vector<ContentReader::GroupRead> step;
    std::vector<Pending> next;  // where each group of the step goes on
    std::size_t bytes = 0;
    while (!round.empty()) {
      Pending& group = round.back();
      const std::size_t count = group.files.size();
      const std::size_t length = LengthOf(reader, group);
      if (!step.empty() && (!reader.reads_together() || bytes + count * length > reader.memory())) {
        break;
      }
      bytes += count * length;
      next.push_back(Pending{{},
                             group.offset + static_cast<std::int64_t>(length),
                             std::min(group.chunk * 2, kLargestChunk)});
      step.push_back({std::move(group.files), group.offset, length});
      round.pop_back();
    }
    for (ContentReader::Part& part : reader.ReadAndSplit(set_, std::move(step))) {
      Pending& from = next[part.from];
      if (from.offset >= end_) {
        agreed_.push_back(std::move(part.files));  // every byte agrees
      } else {
        pending_.push_back(Pending{std::move(part.files), from.offset, from.chunk});
      }
    }
  }
  if (reader.stopped()) {
    pending_.clear();
    agreed_.clear();
  }
}

Groups SplitByRest(ContentReader& reader, const CandidateSet& set, Groups groups) {
  RestSplit rest(reader, set, std::move(groups));
  while (!rest.done() && !reader.stopped()) {
    rest.Round(reader);
  }
  if (reader.stopped()) {
    return {};
  }
  return rest.TakeAgreed();
}

}  // namespace quorvane
