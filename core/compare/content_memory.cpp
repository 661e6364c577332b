// SPDX-License-Identifier: GPL-3.0-or-later
// The remembered files in the pairing pass's order, appended by the pass that learnt them and
// found by a rescan in the same order, so that neither sorts nor searches the whole memory.
#include "content_memory.h"

#include <algorithm>
#include <utility>

namespace quorvane {

void ContentMemory::Clear() {
  runs_.clear();
  entries_.clear();
  late_.clear();
  written_ = 0;
}

void ContentMemory::BuildIn(std::vector<Entry> entries) {
  Clear();
  entries_ = std::move(entries);
}

void ContentMemory::EndBuild() {
  entries_.resize(written_);
  // Much room left over (a pass whose files mostly failed): given back, at the cost of a copy.
  if (entries_.capacity() > 2 * written_) {
    entries_.shrink_to_fit();
  }
}

void ContentMemory::Append(std::int64_t size, const FileId& id, const FileTimes& times,
                           std::uint32_t label) {
  if (id.device > UINT32_MAX) {
    return;
  }
  const auto device = static_cast<std::uint32_t>(id.device);
  const auto at = static_cast<std::uint32_t>(written_);
  if (runs_.empty() || runs_.back().size != size || runs_.back().device != device) {
    runs_.push_back(Run{size, device, at});
  }
  Entry entry{id.inode, times.changed, kLate, label};
  const std::int64_t since = times.changed - times.modified;
  if (since >= 0 && since < static_cast<std::int64_t>(kLate)) {
    entry.modifiedSince = static_cast<std::uint32_t>(since);
  } else {
    late_.emplace_back(at, times.modified);
  }
  if (written_ < entries_.size()) {
    entries_[written_] = entry;
  } else {
    entries_.push_back(entry);
  }
  ++written_;
}

FileTimes ContentMemory::TimesAt(std::uint32_t at) const {
  const Entry& entry = entries_[at];
  if (entry.modifiedSince != kLate) {
    return FileTimes{entry.changed - entry.modifiedSince, entry.changed};
  }
  const auto late = std::lower_bound(late_.begin(), late_.end(), at,
                                     [](const std::pair<std::uint32_t, std::int64_t>& one,
                                        std::uint32_t want) { return one.first < want; });
  return FileTimes{late->second, entry.changed};
}

std::uint32_t ContentMemory::Cursor::Find(std::int64_t size, const FileId& id) {
  const std::vector<Run>& runs = memory_.runs_;
  const auto before = [](const Run& run, const std::pair<std::int64_t, std::uint64_t>& key) {
    return run.size != key.first ? run.size < key.first : run.device < key.second;
  };
  const std::pair<std::int64_t, std::uint64_t> key{size, id.device};
  // Mostly the run of the file before, or the next one; else a search over those after it.
  if (run_ < runs.size() && before(runs[run_], key)) {
    ++run_;
    if (run_ < runs.size() && before(runs[run_], key)) {
      run_ = static_cast<std::size_t>(
          std::lower_bound(runs.begin() + static_cast<std::ptrdiff_t>(run_), runs.end(), key,
                           before) -
          runs.begin());
    }
  }
  if (run_ == runs.size() || runs[run_].size != size || runs[run_].device != id.device) {
    return kNone;
  }
  const std::vector<Entry>& entries = memory_.entries_;
  const std::size_t end = memory_.RunEnd(run_);
  std::size_t at = std::max<std::size_t>(entry_, runs[run_].begin);
  // Mostly the entry after the one found before; else a search over the rest of the run.
  if (at < end && entries[at].inode < id.inode) {
    ++at;
    if (at < end && entries[at].inode < id.inode) {
      at = static_cast<std::size_t>(
          std::lower_bound(
              entries.begin() + static_cast<std::ptrdiff_t>(at),
              entries.begin() + static_cast<std::ptrdiff_t>(end), id.inode,
              [](const Entry& entry, std::uint64_t inode) { return entry.inode < inode; }) -
          entries.begin());
    }
  }
  entry_ = at;
  return at < end && entries[at].inode == id.inode ? static_cast<std::uint32_t>(at) : kNone;
}

}  // namespace quorvane
