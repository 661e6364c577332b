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
      [](const RememberedFile& file, const FileId& wanted) { return Before(file.id, wanted); });
  return it != files_.end() && it->id == id ? &*it : nullptr;
}

void ContentMemory::Assign(std::vector<RememberedFile> files) {
  std::sort(files.begin(), files.end(),
            [](const RememberedFile& a, const RememberedFile& b) { return Before(a.id, b.id); });
  files.shrink_to_fit();
  files_ = std::move(files);
}

}  // namespace quorvane
