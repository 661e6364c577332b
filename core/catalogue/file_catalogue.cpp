// SPDX-License-Identifier: GPL-3.0-or-later
// The record lists: packed records, the text arena and the folder table.
#include "file_catalogue.h"

namespace quorvane {

// The one byte beyond both lengths is room for a separator, so that the path is built in a single
// allocation.
std::string JoinedPath(std::string_view folder, std::string_view name) {
  std::string path;
  path.reserve(folder.size() + 1 + name.size());
  AppendFolderPart(folder, [&path](std::string_view piece) { path.append(piece); });
  path.append(name);
  return path;
}

std::string FullPath(const FileRecord& record) {
  return JoinedPath(record.folder.view(), record.name);
}

// The limits given at construction are carried over; records, texts, folders and devices all go.
void FileCatalogue::Clear() {
  *this = FileCatalogue(mostRecords_, mostTextBytes_);
}

FileRecord FileCatalogue::operator[](std::int32_t pos) const {
  const Stored& stored = At(pos);
  const Folder& folder = folders_[stored.folder];
  FileRecord record;
  record.size = stored.size;
  // The folder text carries its entry number, so that FolderEntry can find the entry again at once
  // when this record is inserted.
  record.folder = FolderText(Text(folder.textAt, folder.textLength), stored.folder);
  record.name = Text(stored.nameAt, stored.nameLength);
  record.id = FileId{devices_[folder.device], stored.inode};
  record.neverRead = folder.neverRead != 0;
  return record;
}

// Reads the id without building a whole record, for callers that ask for nothing else.
FileId FileCatalogue::IdAt(std::int32_t pos) const {
  const Stored& stored = At(pos);
  return FileId{devices_[folders_[stored.folder].device], stored.inode};
}

std::string_view FileCatalogue::Text(std::uint32_t at, std::uint32_t length) const {
  // An empty text is stored as offset 0 and may have no block behind it, so blocks_ must not be
  // touched. For others the high bits of at choose the block and the low bits the place in it;
  // growing blocks_ moves only the pointers, so views stay valid.
  if (length == 0) {
    return {};
  }
  return {blocks_[at >> kBlockBits].get() + (at & (kBlockBytes - 1)), length};
}

// Lengths are kept in 16 bits, hence the first check. On false nothing has been stored and
// textBytes_ is unchanged.
bool FileCatalogue::StoreText(std::string_view text, std::uint32_t& at) {
  if (text.size() > UINT16_MAX) {
    return false;
  }
  const std::uint64_t length = text.size();
  if (length == 0) {
    at = 0;
    return true;
  }
  std::uint64_t start = textBytes_;
  // Were a block 16 bytes, a text of 5 at offset 13 would not fit: 13 | 15 is 15, plus 1 gives 16,
  // the next block's start. The 3 bytes skipped still count towards the limits. Start is thus at
  // most one block past the last, so adding a single block is enough.
  if ((start & (kBlockBytes - 1)) + length > kBlockBytes) {
    start = (start | (kBlockBytes - 1)) + 1;  // a text never straddles two blocks
  }
  if (start + length > mostTextBytes_ || start + length > kMostTextBytes) {
    return false;
  }
  const std::size_t block = static_cast<std::size_t>(start >> kBlockBits);
  if (block >= blocks_.size()) {
    // Not value-initialised: untouched pages of the block cost no memory.
    blocks_.emplace_back(new char[kBlockBytes]);
  }
  text.copy(blocks_[block].get() + (start & (kBlockBytes - 1)), length);
  at = static_cast<std::uint32_t>(start);
  textBytes_ = start + length;
  return true;
}

// An index is a device's place in devices_, which only grows, so indexes held by folders stay
// true. Neighbouring records tend to share a device, so the last one is tried before the hash
// lookup.
std::uint32_t FileCatalogue::DeviceIndex(std::uint64_t device) {
  if (!devices_.empty() && devices_.back() == device) {
    return static_cast<std::uint32_t>(devices_.size() - 1);
  }
  const auto [it, added] =
      deviceIndex_.try_emplace(device, static_cast<std::uint32_t>(devices_.size()));
  if (added) {
    devices_.push_back(device);
  }
  return it->second;
}

bool FileCatalogue::FolderEntry(const FileRecord& record, std::uint32_t& entry) {
  const std::string_view text = record.folder.view();
  // The number alone proves nothing, since the record may come from another catalogue, so the
  // range and the text are both checked.
  const auto holdsText = [&](std::uint32_t e) {
    return e < folders_.size() && Text(folders_[e].textAt, folders_[e].textLength) == text;
  };
  // The entry that holds the folder's text already: the one the record came from, else the one
  // used last, since records come folder by folder.
  std::uint32_t base = record.folder.entry();
  if (!holdsText(base)) {
    base = folders_.empty() ? FolderText::kNoEntry : static_cast<std::uint32_t>(last_);
    if (!holdsText(base)) {
      base = FolderText::kNoEntry;
    }
  }
  const std::uint32_t device = DeviceIndex(record.id.device);
  const std::uint8_t neverRead = record.neverRead ? 1 : 0;
  const auto fits = [&](std::uint32_t e) {
    return folders_[e].device == device && folders_[e].neverRead == neverRead;
  };
  if (base != FolderText::kNoEntry) {
    if (fits(base)) {
      entry = last_ = base;
      return true;
    }
    // The text matches but the device or mark does not. The last entry may be a sibling sharing
    // that stored text with the right device and mark; reusing it saves a new entry for each
    // record of such a run.
    if (last_ < folders_.size() && folders_[last_].textAt == folders_[base].textAt &&
        folders_[last_].textLength == folders_[base].textLength && fits(last_)) {
      entry = last_;
      return true;
    }
  }
  if (folders_.size() >= UINT32_MAX - 1) {
    return false;
  }
  Folder folder;
  folder.device = device;
  folder.neverRead = neverRead;
  // This cast may cut a long text's length, but such a text returns false below before the folder
  // is added.
  folder.textLength = static_cast<std::uint16_t>(text.size());
  if (base != FolderText::kNoEntry) {
    folder.textAt = folders_[base].textAt;  // another device in the same folder: text shared
  } else if (text.size() > UINT16_MAX || !StoreText(text, folder.textAt)) {
    return false;
  }
  folders_.push_back(folder);
  entry = last_ = static_cast<std::uint32_t>(folders_.size() - 1);
  return true;
}

// On false the records and the current position are unchanged. On success the new record becomes
// current, so repeated calls keep their order.
bool FileCatalogue::InsertAfterCurrent(const FileRecord& record) {
  if (full() || record.name.size() > UINT16_MAX) {
    return false;
  }
  // The name first: a folder entry left behind by a name that did not fit would be harmless,
  // but the other way round is not possible.
  std::uint32_t nameAt = 0;
  std::uint32_t folder = 0;
  if (!StoreText(record.name, nameAt) || !FolderEntry(record, folder)) {
    return false;
  }
  Stored stored{};
  stored.nameAt = nameAt;
  stored.folder = folder;
  stored.size = record.size;
  stored.inode = record.id.inode;
  stored.nameLength = static_cast<std::uint16_t>(record.name.size());
  // After Rewind current_ is -1 and the record goes to the front; with the last record current it
  // is appended. Anywhere else the later records move up by one, so positions held elsewhere go
  // stale.
  const std::size_t at = static_cast<std::size_t>(current_ + 1);
  records_.insert(records_.begin() + static_cast<std::ptrdiff_t>(at), stored);
  current_ = static_cast<std::int32_t>(at);
  return true;
}

// Positions must ascend without repeats, as only one is awaited at a time: a repeated one would
// never match again and block those after it. One pass closes the gaps, so removing {1, 3} from
// five records leaves the old 0, 2 and 4 at 0, 1 and 2. Stored texts are not reclaimed.
void FileCatalogue::RemoveAt(const std::vector<std::int32_t>& positions) {
  std::size_t kept = 0;
  std::size_t next = 0;  // the next position of positions to pass by
  for (std::size_t at = 0; at < records_.size(); ++at) {
    if (next < positions.size() && static_cast<std::size_t>(positions[next]) == at) {
      ++next;
      continue;
    }
    records_[kept++] = records_[at];
  }
  records_.resize(kept);
  current_ = -1;
}

// The record before the removed one becomes current, so an insertion that follows lands in the
// freed place. With nothing selected this does nothing.
void FileCatalogue::RemoveCurrent() {
  if (current_ < 0) {
    return;
  }
  const std::size_t at = static_cast<std::size_t>(current_);
  records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(at));
  if (records_.empty()) {
    current_ = -1;
  } else if (at > 0) {
    current_ = static_cast<std::int32_t>(at - 1);
  }  // else the first was removed: its successor, now at 0, is current
}

void FileCatalogue::Rewind() {
  current_ = -1;
}

// A position past the end selects the last record, so 9 among five gives 4; a negative one selects
// none, as Rewind does.
void FileCatalogue::SelectAt(std::int32_t pos) {
  if (pos < 0 || records_.empty()) {
    current_ = -1;
  } else {
    current_ = pos < size() ? pos : size() - 1;
  }
}

}  // namespace quorvane
