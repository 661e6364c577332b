// SPDX-License-Identifier: GPL-3.0-or-later
// The row sources of the two list views of a search, AllFilesList (the files) and
// SameContentList (the pairs), as views of the core's lists: nothing is copied per row; the
// names and paths are read from the catalogue's records when a row is painted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "file_catalogue.h"
#include "pair_list.h"
#include "row_list_model.h"

namespace quorvane {

// Row k shows the name of catalogue record k as of the last scan. A deleted file's row stays
// until the next scan: the rows of removed records are kept here (a few, one per deletion) and
// the rows after them are shifted onto the catalogue's new positions.
class AllFilesRows : public RowSource {
 public:
  explicit AllFilesRows(const FileCatalogue& catalogue) : catalogue_(catalogue) {}

  // A new scan: every row is a record of the catalogue again.
  void Reset() { removed_.clear(); }
  // Call before catalogue record pos is removed: its row keeps showing its name.
  void KeepRemoved(std::int32_t pos);
  // KeepRemoved for the records at positions (ascending, each once) removed at once, in one
  // pass however many they are.
  void KeepRemoved(const std::vector<std::int32_t>& positions);

  std::int64_t RowCount() const override;
  std::string RowText(std::int64_t row) const override;
  QString RowToolTip(std::int64_t row) const override;

 private:
  struct Removed {
    std::int64_t row = 0;
    std::string name;
    std::string path;
  };
  // The removed row, or nullptr and the catalogue position the row shows.
  const Removed* Lookup(std::int64_t row, std::int32_t& pos) const;

  const FileCatalogue& catalogue_;
  std::vector<Removed> removed_;  // by ascending row
};

// Row k shows pair k: the name of its later file; its tooltip holds both paths.
class SameContentRows : public RowSource {
 public:
  SameContentRows(const FileCatalogue& catalogue, const PairList& pairs)
      : catalogue_(catalogue), pairs_(pairs) {}

  std::int64_t RowCount() const override { return pairs_.size(); }
  std::string RowText(std::int64_t row) const override;
  QString RowToolTip(std::int64_t row) const override;

 private:
  const FileCatalogue& catalogue_;
  const PairList& pairs_;
};

}  // namespace quorvane
