// SPDX-License-Identifier: GPL-3.0-or-later
// How a report lists the classes of identical files, for quorvane-find and the window alike:
// each file under a name that is not a link to it, the space the extra copies of a class take,
// and the classes ordered by that space.
#pragma once

#include <cstdint>
#include <vector>

#include "file_catalogue.h"
#include "pair_list.h"

namespace quorvane {

// The space the copies past the first take in a class of `files` files of `size` bytes each,
// (files - 1) x size: what removing every extra copy frees. 0 for fewer than two files.
std::int64_t ExtraCopiesBytes(std::int64_t size, std::int64_t files);

// The files of class start (PairList's name of a class) as a report names them, replacing
// files: a file of several names by the first one that is not a symbolic link to it, where it has
// one, since what is done to a link is done to the link alone, so that a report acted on must
// name the file itself.
void ReportedFilesOfClass(const FileCatalogue& catalogue, const PairList& pairs,
                          std::uint32_t start, std::vector<std::int32_t>& files);

// Every class (by PairList's name), largest ExtraCopiesBytes first; of equal space in the order
// of their first files, as PairList::ForEachClass gives them.
std::vector<std::uint32_t> ClassesBySpace(const FileCatalogue& catalogue, const PairList& pairs);

}  // namespace quorvane
