// SPDX-License-Identifier: GPL-3.0-or-later
// Reads the listing of one duplicate finder and turns it into a set of unordered path pairs,
// so that the listings of different tools can be compared line for line.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace quorvane::bench {

// (a, b) with a < b.
using PathPair = std::pair<std::string, std::string>;
using PairSet = std::set<PathPair>;

enum class ListingFormat {
  kGroups,  // one path per line, groups separated by blank lines (jdupes, fdupes, rmlint)
  kRdfind,  // rdfind's results file: groups share the absolute value of the id column
  kTabs,    // one pair per line, the two paths separated by a TAB (quorvane-find)
};

// Returns false when the file cannot be read.
bool ReadPairSet(const std::string& file, ListingFormat format, PairSet& pairs);

}  // namespace quorvane::bench
