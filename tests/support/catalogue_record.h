// SPDX-License-Identifier: GPL-3.0-or-later
// Catalogue records for tests that fill a catalogue by hand rather than by a walk (the texts are
// views: they must outlive the InsertAfterCurrent call that copies them), and the names of a
// catalogue's records and pairs, for comparing what a pass left.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "file_catalogue.h"
#include "pair_list.h"

namespace quorvane::testing {

inline FileRecord Record(std::string_view name, std::string_view folder = {}, std::int64_t size = 0,
                         FileId id = {}, bool neverRead = false) {
  FileRecord record;
  record.size = size;
  record.folder = FolderText(folder);
  record.name = name;
  record.id = id;
  record.neverRead = neverRead;
  return record;
}

// The records' names in catalogue order.
inline std::vector<std::string> Names(const FileCatalogue& catalogue) {
  std::vector<std::string> names;
  for (std::int32_t pos = 0; pos < catalogue.size(); ++pos) {
    names.push_back(catalogue[pos].name);
  }
  return names;
}

// The pairs' names in pair order, a pair named by its later file.
inline std::vector<std::string> Names(const FileCatalogue& catalogue, const PairList& pairs) {
  std::vector<std::string> names;
  for (std::int64_t k = 0; k < pairs.size(); ++k) {
    names.push_back(catalogue[pairs[k].secondPos].name);
  }
  return names;
}

}  // namespace quorvane::testing
