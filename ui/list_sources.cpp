// SPDX-License-Identifier: GPL-3.0-or-later
// Row look-ups for the two list views: a binary search over the few removed rows of
// AllFilesList, and PairList's own look-up of pair k for SameContentList.
#include "list_sources.h"

#include <algorithm>
#include <iterator>

#include "display_text.h"

namespace quorvane {

const AllFilesRows::Removed* AllFilesRows::Lookup(std::int64_t row, std::int32_t& pos) const {
  const auto after = std::upper_bound(removed_.begin(), removed_.end(), row,
                                      [](std::int64_t r, const Removed& e) { return r < e.row; });
  if (after != removed_.begin() && (after - 1)->row == row) {
    return &*(after - 1);
  }
  pos = static_cast<std::int32_t>(row - (after - removed_.begin()));
  return nullptr;
}

void AllFilesRows::KeepRemoved(std::int32_t pos) {
  // The row showing pos: the pos-th row that still shows a record.
  std::int64_t row = pos;
  auto at = removed_.begin();
  while (at != removed_.end() && at->row <= row) {
    ++row;
    ++at;
  }
  const FileRecord& record = catalogue_[pos];
  removed_.insert(at, Removed{row, record.name, FullPath(record)});
}

void AllFilesRows::KeepRemoved(const std::vector<std::int32_t>& positions) {
  std::vector<Removed> merged;
  merged.reserve(removed_.size() + positions.size());
  auto earlier = removed_.begin();
  for (const std::int32_t pos : positions) {
    // The row showing pos, as KeepRemoved(pos) finds it: the rows kept before it move it on.
    std::int64_t row = pos + (earlier - removed_.begin());
    while (earlier != removed_.end() && earlier->row <= row) {
      merged.push_back(std::move(*earlier));
      ++earlier;
      ++row;
    }
    const FileRecord& record = catalogue_[pos];
    merged.push_back(Removed{row, record.name, FullPath(record)});
  }
  std::move(earlier, removed_.end(), std::back_inserter(merged));
  removed_ = std::move(merged);
}

std::int64_t AllFilesRows::RowCount() const {
  return catalogue_.size() + static_cast<std::int64_t>(removed_.size());
}

std::string AllFilesRows::RowText(std::int64_t row) const {
  std::int32_t pos = 0;
  const Removed* removed = Lookup(row, pos);
  return removed != nullptr ? removed->name : catalogue_[pos].name;
}

QString AllFilesRows::RowToolTip(std::int64_t row) const {
  std::int32_t pos = 0;
  const Removed* removed = Lookup(row, pos);
  return DisplayText(removed != nullptr ? removed->path : FullPath(catalogue_[pos]));
}

std::string SameContentRows::RowText(std::int64_t row) const {
  return catalogue_[pairs_[row].secondPos].name;
}

QString SameContentRows::RowToolTip(std::int64_t row) const {
  const Pair pair = pairs_[row];
  return DisplayText(FullPath(catalogue_[pair.firstPos])) + QLatin1Char('\n') +
         DisplayText(FullPath(catalogue_[pair.secondPos]));
}

}  // namespace quorvane
