// FileCatalogue: one record per file the walk found, in walk order, worked through one current
// record; a record keeps its identity while others are inserted or removed around it. Pairs name
// files by their positions here (pair_list.h).
#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// A text shared by many records: every file of one folder carries the same folder text, so it
// is stored once per folder rather than once per file. Copies share; nothing mutates in place.
class SharedText {
 public:
  SharedText() = default;
  explicit SharedText(std::string text)
      : text_(std::make_shared<const std::string>(std::move(text))) {}

  std::string_view view() const { return text_ ? std::string_view(*text_) : std::string_view(); }
  std::string str() const { return std::string(view()); }
  bool empty() const { return view().empty(); }
  friend bool operator==(const SharedText& a, const SharedText& b) { return a.view() == b.view(); }

 private:
  std::shared_ptr<const std::string> text_;
};

// Which file a record names on disk, as the walk saw it. Two records with the same id are one
// file reached twice (a hard link, or a linked folder), never a pair of copies.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FileId&, const FileId&) = default;
};

// One file as the walk found it.
struct FileRecord {
  std::int64_t size = 0;  // the file's whole length in bytes
  SharedText folder;      // the folder that holds the file, no trailing "/"
  std::string name;       // the file's name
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

// The full path as a string of its own (AppendFullPath).
std::string FullPath(const FileRecord& record);

// An ordered list of records with at most one current record. Positions count from 0; -1
// stands for "no current record". Appending and position look-ups take constant time, so a
// list of a million records fills in linear time; inserting or removing in the middle moves
// the records behind.
class RecordList {
 public:
  // Positions are 32-bit: a list holds at most this many records, and a filling pass that finds
  // more must stop at full() and say so.
  static constexpr std::int32_t kMostRecords = INT32_MAX;

  RecordList() = default;
  // A list that holds fewer records at most; tests use it to reach the limit with small trees.
  explicit RecordList(std::int32_t mostRecords) : mostRecords_(mostRecords) {}
  RecordList(const RecordList&) = delete;
  RecordList& operator=(const RecordList&) = delete;
  RecordList(RecordList&&) = default;
  RecordList& operator=(RecordList&&) = default;

  // Removes every record; no record is current afterwards.
  void Clear();
  // Puts a new, empty record behind the current one (at the front with none current) and makes
  // it current. The reference stays valid until the record is removed or the list cleared.
  FileRecord& InsertAfterCurrent();
  // Removes the current record; the record before it becomes current (the one after it when it
  // was the first). Without a current record nothing happens.
  void RemoveCurrent();
  // No record is current afterwards.
  void Rewind();
  // Makes the next record current (the first with none current). False, and nothing changes,
  // at the end or on an empty list.
  bool Advance();
  // Makes the record at pos current: -1 (or an empty list) leaves none current, a position past
  // the end makes the last record current.
  void SelectAt(std::int32_t pos);
  std::int32_t CurrentPos() const { return current_; }
  // record must be a record of this list.
  void SetCurrent(const FileRecord& record);

  // The current record; call only when CurrentPos() != -1.
  FileRecord& Current() { return *nodes_[static_cast<std::size_t>(current_)]; }
  const FileRecord& Current() const { return *nodes_[static_cast<std::size_t>(current_)]; }

  // Direct read access for passes that look at every record; does not move the current record.
  std::int32_t size() const { return static_cast<std::int32_t>(nodes_.size()); }
  bool empty() const { return nodes_.empty(); }
  bool full() const { return nodes_.size() >= static_cast<std::size_t>(mostRecords_); }
  const FileRecord& operator[](std::int32_t pos) const {
    return *nodes_[static_cast<std::size_t>(pos)];
  }
  FileRecord& operator[](std::int32_t pos) { return *nodes_[static_cast<std::size_t>(pos)]; }
  void reserve(std::size_t n) { nodes_.reserve(n); }

 private:
  // A record together with its position, so that SetCurrent and CurrentPos need no search.
  struct Node : FileRecord {
    std::int32_t pos = 0;
  };
  void Renumber(std::size_t from);

  std::vector<std::unique_ptr<Node>> nodes_;
  std::int32_t current_ = -1;
  std::int32_t mostRecords_ = kMostRecords;
};

using FileCatalogue = RecordList;

}  // namespace quorvane
