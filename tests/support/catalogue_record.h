// Catalogue records for tests that fill a catalogue by hand rather than by a walk. The texts are
// views: they must outlive the InsertAfterCurrent call that copies them.
#pragma once

#include <cstdint>
#include <string_view>

#include "file_catalogue.h"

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

}  // namespace quorvane::testing
