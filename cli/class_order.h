// SPDX-License-Identifier: GPL-3.0-or-later
// The order in which quorvane-find writes the classes of identical files: the order of their
// first files, or with --sort space by the space of their extra copies, largest first
// (ClassesBySpace); each class's files as a report names them (ReportedFilesOfClass).
#pragma once

#include <cstdint>
#include <vector>

#include "file_catalogue.h"
#include "pair_list.h"
#include "reported_classes.h"

namespace quorvane {

class ClassOrder {
 public:
  ClassOrder(const FileCatalogue& catalogue, const PairList& pairs, bool bySpace)
      : catalogue_(catalogue), pairs_(pairs), bySpace_(bySpace) {
    if (bySpace) {
      sorted_ = ClassesBySpace(catalogue, pairs);
    }
  }

  // Calls visit(start) for each class in order (PairList's name of the class), until visit
  // returns false.
  template <typename Visit>
  void ForEachClass(Visit&& visit) const {
    if (!bySpace_) {
      pairs_.ForEachClass(visit);
      return;
    }
    for (const std::uint32_t start : sorted_) {
      if (!visit(start)) {
        return;
      }
    }
  }

  // Calls visit(files) with the files of each class in order, until visit returns false.
  template <typename Visit>
  void ForEach(Visit&& visit) {
    ForEachClass([&](std::uint32_t start) {
      ReportedFilesOfClass(catalogue_, pairs_, start, files_);
      return visit(static_cast<const std::vector<std::int32_t>&>(files_));
    });
  }

 private:
  const FileCatalogue& catalogue_;
  const PairList& pairs_;
  bool bySpace_ = false;
  std::vector<std::uint32_t> sorted_;
  std::vector<std::int32_t> files_;
};

}  // namespace quorvane
