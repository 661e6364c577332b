// The record lists: positions are kept in the nodes so that look-ups never count from the front.
#include "file_catalogue.h"

namespace quorvane {

std::string FullPath(const FileRecord& record) {
  std::string path;
  path.reserve(record.folder.view().size() + 1 + record.name.size());
  AppendFullPath(record, [&path](std::string_view piece) { path.append(piece); });
  return path;
}

void RecordList::Clear() {
  nodes_.clear();
  current_ = -1;
}

// With no current record, current_ is -1 and the new one goes to the front. With current_ 2 of
// five, it lands at 3 and the old 3 and 4 become 4 and 5.
FileRecord& RecordList::InsertAfterCurrent() {
  const std::size_t at = static_cast<std::size_t>(current_ + 1);
  nodes_.insert(nodes_.begin() + static_cast<std::ptrdiff_t>(at), std::make_unique<Node>());
  Renumber(at);
  current_ = static_cast<std::int32_t>(at);
  return *nodes_[at];
}

// Destroys the node, so references to its record dangle afterwards. The predecessor becomes
// current, so the next Advance reaches the record that followed the removed one.
void RecordList::RemoveCurrent() {
  if (current_ < 0) {
    return;
  }
  const std::size_t at = static_cast<std::size_t>(current_);
  nodes_.erase(nodes_.begin() + static_cast<std::ptrdiff_t>(at));
  Renumber(at);
  if (nodes_.empty()) {
    current_ = -1;
  } else if (at > 0) {
    current_ = static_cast<std::int32_t>(at - 1);
  }  // else the first was removed: its successor, now at 0, is current
}

void RecordList::Rewind() {
  current_ = -1;
}

bool RecordList::Advance() {
  // At the end current_ stays on the last record, so further calls keep returning false.
  if (current_ + 1 >= size()) {
    return false;
  }
  ++current_;
  return true;
}

void RecordList::SelectAt(std::int32_t pos) {
  if (pos < 0 || nodes_.empty()) {
    current_ = -1;
  } else {
    // A position past the end selects the last record: 9 in a list of four gives 3.
    current_ = pos < size() ? pos : size() - 1;
  }
}

void RecordList::SetCurrent(const FileRecord& record) {
  // The cast is unchecked: record must be a node of this list, not a copy, or pos is meaningless.
  current_ = static_cast<const Node&>(record).pos;
}

// Must follow each insertion or removal, since SetCurrent trusts pos; nodes before from keep
// theirs.
void RecordList::Renumber(std::size_t from) {
  for (std::size_t i = from; i < nodes_.size(); ++i) {
    nodes_[i]->pos = static_cast<std::int32_t>(i);
  }
}

}  // namespace quorvane
