// SPDX-License-Identifier: GPL-3.0-or-later
// FileCatalogue: one record per file the walk found, in walk order, worked through one current
// record. Pairs name files by their positions here (pair_list.h).
//
// Storage: a catalogue may hold a hundred million records, so a record takes 26 bytes in one
// array plus its name's bytes, and nothing per file is a heap block of its own. Names are stored
// once, one after the other, in an arena of fixed blocks and named by 32-bit offsets; a folder's
// text is stored once in the same arena and named by a 32-bit index into the folder table, which
// also holds the folder's device (as an index into the few devices of a walk) and whether its
// files are never read. A record reached through a link on another device than the others of its
// folder gets a folder entry of its own that shares the folder's text.
#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quorvane {

// A file's name as a record gives it: a view of the catalogue's bytes that also reads as a
// std::string where one is wanted (assigned to one, appended to one).
class NameText : public std::string_view {
 public:
  constexpr NameText() = default;
  constexpr NameText(std::string_view text) : std::string_view(text) {}
  constexpr NameText(const char* text) : std::string_view(text) {}
  operator std::string() const { return std::string(data(), size()); }
  friend std::string operator+(const std::string& a, NameText b) {
    std::string out = a;
    out.append(b);
    return out;
  }
  friend std::string operator+(NameText a, const std::string& b) {
    std::string out(a);
    out += b;
    return out;
  }
};

// The folder that holds a record's file, no trailing "/": a view of the catalogue's folder table,
// or of a text the caller holds when a record is being inserted.
class FolderText {
 public:
  static constexpr std::uint32_t kNoEntry = UINT32_MAX;
  FolderText() = default;
  explicit FolderText(std::string_view text) : text_(text) {}
  FolderText(std::string_view text, std::uint32_t entry) : text_(text), entry_(entry) {}

  std::string_view view() const { return text_; }
  std::string str() const { return std::string(text_); }
  bool empty() const { return text_.empty(); }
  // The folder table entry the text came from; kNoEntry for a caller's own text.
  std::uint32_t entry() const { return entry_; }
  friend bool operator==(const FolderText& a, const FolderText& b) { return a.view() == b.view(); }

 private:
  std::string_view text_;
  std::uint32_t entry_ = kNoEntry;
};

// Which file a record names on disk, as the walk saw it. Two records with the same id are one
// file reached twice (a hard link, or a linked folder), never a pair of copies.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FileId&, const FileId&) = default;
};

// A file's modification and change times (st_mtim, st_ctim) in ns, as a stat() saw them.
struct FileTimes {
  std::int64_t modified = 0;
  std::int64_t changed = 0;
  friend bool operator==(const FileTimes&, const FileTimes&) = default;
};

// One file as the walk found it. Given out by the catalogue as a value whose texts view the
// catalogue's own bytes: they stay valid until the catalogue is cleared, moved from or destroyed,
// whatever is inserted or removed meanwhile. Handed to InsertAfterCurrent, the texts are copied.
struct FileRecord {
  std::int64_t size = 0;  // the file's whole length in bytes
  FolderText folder;      // the folder that holds the file, no trailing "/"
  NameText name;          // the file's name
  FileId id;              // the file's device and inode at walk time; {0, 0} when unknown
  // The file lies on a kernel file system (proc, sysfs, ...), reached through a link: it is
  // listed, but never opened, read or paired, since reading it can block or touch devices.
  bool neverRead = false;
};

// The one shape of a full path: folder, "/", name, with exactly one separator put between them,
// none added or dropped. The pieces go to append(std::string_view) in that order, so that a
// writer can escape them straight into its own buffer; the folder part (folder and "/") is a
// piece of its own for writers that keep it from one path to the next.
template <typename Append>
void AppendFolderPart(std::string_view folder, Append&& append) {
  append(folder);
  append(std::string_view("/", 1));
}
template <typename Append>
void AppendFullPath(const FileRecord& record, Append&& append) {
  AppendFolderPart(record.folder.view(), append);
  append(std::string_view(record.name));
}

// folder, "/", name, as a string of its own: the shape of AppendFullPath, and of every path the
// search builds below a folder text.
std::string JoinedPath(std::string_view folder, std::string_view name);

// The full path as a string of its own (AppendFullPath).
std::string FullPath(const FileRecord& record);

// An ordered list of records with at most one current record. Positions count from 0; -1
// stands for "no current record". Appending and position look-ups take constant time, so a
// list of a million records fills in linear time; inserting or removing in the middle moves
// the records behind.
class FileCatalogue {
 public:
  // Positions are 32-bit: a list holds at most this many records, and a filling pass that finds
  // more must stop at full() and say so.
  static constexpr std::int32_t kMostRecords = INT32_MAX;
  // Names and folder texts are named by 32-bit offsets: together they take at most this many
  // bytes, and an insertion that would pass it fails as one past kMostRecords does.
  static constexpr std::uint64_t kMostTextBytes = std::uint64_t{1} << 32;

  FileCatalogue() = default;
  // A list that holds fewer records, or fewer bytes of texts, at most; tests use it to reach the
  // limits with small trees.
  explicit FileCatalogue(std::int32_t mostRecords, std::uint64_t mostTextBytes = kMostTextBytes)
      : mostRecords_(mostRecords), mostTextBytes_(mostTextBytes) {}
  FileCatalogue(const FileCatalogue&) = delete;
  FileCatalogue& operator=(const FileCatalogue&) = delete;
  FileCatalogue(FileCatalogue&&) = default;
  FileCatalogue& operator=(FileCatalogue&&) = default;

  // Removes every record; no record is current afterwards.
  void Clear();
  // Puts a copy of record behind the current one (at the front with none current) and makes it
  // current. False, and nothing changes, when the list is full() or the record's texts do not
  // fit: the catalogue's limits (a name or folder text of more than 65,535 bytes never fits).
  bool InsertAfterCurrent(const FileRecord& record);
  // Removes the current record; the record before it becomes current (the one after it when it
  // was the first). Without a current record nothing happens.
  void RemoveCurrent();
  // Removes the records at positions (ascending, each once); the others keep their order, and
  // no record is current afterwards. One pass, however many positions.
  void RemoveAt(const std::vector<std::int32_t>& positions);
  // No record is current afterwards.
  void Rewind();
  // Makes the record at pos current: -1 (or an empty list) leaves none current, a position past
  // the end makes the last record current.
  void SelectAt(std::int32_t pos);
  std::int32_t CurrentPos() const { return current_; }

  // The current record; call only when CurrentPos() != -1.
  FileRecord Current() const { return (*this)[current_]; }

  // Direct read access for passes that look at every record; does not move the current record.
  std::int32_t size() const { return static_cast<std::int32_t>(records_.size()); }
  bool empty() const { return records_.empty(); }
  bool full() const { return records_.size() >= static_cast<std::size_t>(mostRecords_); }
  FileRecord operator[](std::int32_t pos) const;
  // Single fields, for passes that scan every record for one of them.
  std::int64_t SizeAt(std::int32_t pos) const { return At(pos).size; }
  FileId IdAt(std::int32_t pos) const;
  bool NeverReadAt(std::int32_t pos) const { return folders_[At(pos).folder].neverRead != 0; }
  void reserve(std::size_t n) { records_.reserve(n); }

  // The bytes the list holds, by part, for measurements.
  struct Footprint {
    std::size_t records = 0;  // the record array's capacity
    std::size_t texts = 0;    // names and folder texts stored, blocks' unused ends included
    std::size_t folders = 0;  // the folder table and the devices
  };
  Footprint footprint() const {
    return Footprint{records_.capacity() * sizeof(Stored), static_cast<std::size_t>(textBytes_),
                     folders_.capacity() * sizeof(Folder) + devices_.capacity() * 8};
  }

 private:
  // The fields unaligned, so that a record takes 26 bytes rather than 32.
  struct __attribute__((packed, aligned(2))) Stored {
    std::int64_t size;
    std::uint64_t inode;
    std::uint32_t nameAt;  // the name's offset in the text arena
    std::uint32_t folder;  // index into folders_
    std::uint16_t nameLength;
  };
  struct Folder {
    std::uint32_t textAt = 0;  // the text's offset in the arena
    std::uint32_t device = 0;  // index into devices_
    std::uint16_t textLength = 0;
    std::uint8_t neverRead = 0;
  };
  // Bytes of the arena are taken in blocks of this size, which never move, so that the views
  // given out stay valid; no text is longer than a block.
  static constexpr int kBlockBits = 20;
  static constexpr std::uint32_t kBlockBytes = std::uint32_t{1} << kBlockBits;

  const Stored& At(std::int32_t pos) const { return records_[static_cast<std::size_t>(pos)]; }
  std::string_view Text(std::uint32_t at, std::uint32_t length) const;
  // Copies text into the arena; false when the limit of text bytes would be passed.
  bool StoreText(std::string_view text, std::uint32_t& at);
  // The folder table entry for record's folder, device and never-read mark, added if needed;
  // false when the limits would be passed.
  bool FolderEntry(const FileRecord& record, std::uint32_t& entry);
  std::uint32_t DeviceIndex(std::uint64_t device);

  std::vector<Stored> records_;
  std::vector<Folder> folders_;
  std::vector<std::uint64_t> devices_;
  std::unordered_map<std::uint64_t, std::uint32_t> deviceIndex_;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::uint64_t textBytes_ = 0;  // arena offset of the next text (blocks' unused ends included)
  std::uint32_t last_ = 0;       // the folder entry used last
  std::int32_t current_ = -1;
  std::int32_t mostRecords_ = kMostRecords;
  std::uint64_t mostTextBytes_ = kMostTextBytes;
};

}  // namespace quorvane
