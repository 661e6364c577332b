// SPDX-License-Identifier: GPL-3.0-or-later
// Groups are expanded to all their pairs; a group of k files gives k(k-1)/2 pairs.
#include "pair_sets.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <vector>

namespace quorvane::bench {
namespace {

// Stores the smaller path first, so that (x, y) and (y, x) become one entry. A path paired with
// itself is dropped.
void AddPair(PairSet& pairs, const std::string& a, const std::string& b) {
  if (a == b)
    return;
  if (a < b) {
    pairs.emplace(a, b);
  } else {
    pairs.emplace(b, a);
  }
}

// Starting j after i visits each pair once: three paths give 0-1, 0-2 and 1-2. A group of none or
// one gives nothing.
void AddGroup(PairSet& pairs, const std::vector<std::string>& group) {
  for (std::size_t i = 0; i < group.size(); ++i) {
    for (std::size_t j = i + 1; j < group.size(); ++j)
      AddPair(pairs, group[i], group[j]);
  }
}

}  // namespace

// Adds to pairs without clearing it first.
bool ReadPairSet(const std::string& file, ListingFormat format, PairSet& pairs) {
  std::ifstream in(file);
  if (!in)
    return false;
  std::string line;
  switch (format) {
    case ListingFormat::kGroups: {
      std::vector<std::string> group;
      while (std::getline(in, line)) {
        if (line.empty()) {
          AddGroup(pairs, group);
          group.clear();
        } else {
          group.push_back(line);
        }
      }
      // The last group may end with the file instead of a blank line. If a blank line did close
      // it, the group is empty and adds nothing.
      AddGroup(pairs, group);
      break;
    }
    case ListingFormat::kRdfind: {
      // duptype id depth size device inode priority name; the name may hold spaces.
      std::map<long long, std::vector<std::string>> groups;
      while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
          continue;
        std::size_t pos = 0;
        long long id = 0;
        for (int field = 0; field < 7 && pos != std::string::npos; ++field) {
          const std::size_t end = line.find(' ', pos);
          // The sign is dropped so that ids 5 and -5 fall into the same group.
          if (field == 1)
            id = std::llabs(std::atoll(line.substr(pos, end - pos).c_str()));
          pos = end == std::string::npos ? end : end + 1;
        }
        // Fewer than seven separating spaces means the line has no name field.
        if (pos == std::string::npos)
          continue;
        // pos now stands just after the seventh space, so the rest is the whole name, spaces
        // included.
        groups[id].push_back(line.substr(pos));
      }
      for (const auto& [id, group] : groups)
        AddGroup(pairs, group);
      break;
    }
    case ListingFormat::kTabs:
      while (std::getline(in, line)) {
        const std::size_t tab = line.find('\t');
        // Only a line with exactly one TAB splits into two paths without ambiguity; others are
        // skipped.
        if (tab == std::string::npos || line.find('\t', tab + 1) != std::string::npos)
          continue;
        AddPair(pairs, line.substr(0, tab), line.substr(tab + 1));
      }
      break;
  }
  return true;
}

}  // namespace quorvane::bench
