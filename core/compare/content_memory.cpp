// SPDX-License-Identifier: GPL-3.0-or-later
// The remembered files, sorted by id so that a rescan finds each in logarithmic time and the
// memory costs its entries alone.
#include "content_memory.h"

#include <algorithm>

namespace quorvane {
namespace {

bool Before(const FileId& a, const FileId& b) {
  return a.device != b.device ? a.device < b.device : a.inode < b.inode;
}

}  // namespace

const RememberedFile* ContentMemory::Find(const FileId& id) const {
  const auto it = std::lower_bound(
      files_.begin(), files_.end(), id,
      [](const RememberedFile& file, const FileId& wanted) { return Before(file.id(), wanted); });
  return it != files_.end() && it->id() == id ? &*it : nullptr;
}

void ContentMemory::Assign(std::vector<RememberedFile> files) {
  std::sort(files.begin(), files.end(), [](const RememberedFile& a, const RememberedFile& b) {
    return Before(a.id(), b.id());
  });
  files_ = std::move(files);
}

void ContentMemory::Assign(const ContentMemory& kept, const std::vector<std::uint32_t>& labels,
                           std::vector<RememberedFile> added) {
  std::sort(added.begin(), added.end(), [](const RememberedFile& a, const RememberedFile& b) {
    return Before(a.id(), b.id());
  });
  std::vector<RememberedFile> files;
  files.reserve(added.size() + static_cast<std::size_t>(std::count_if(
                                   labels.begin(), labels.end(),
                                   [](std::uint32_t label) { return label != kDropped; })));
  auto next = added.begin();
  for (std::size_t i = 0; i < kept.files_.size(); ++i) {
    if (labels[i] == kDropped) {
      continue;
    }
    for (; next != added.end() && Before(next->id(), kept.files_[i].id()); ++next) {
      files.push_back(*next);
    }
    files.push_back(kept.files_[i]);
    files.back().label = labels[i];
  }
  files.insert(files.end(), next, added.end());
  files_ = std::move(files);
}

}  // namespace quorvane
