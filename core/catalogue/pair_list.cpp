// SPDX-License-Identifier: GPL-3.0-or-later
// The class store behind PairList. Members of a class sit together in catalogue order, so the
// pairs of member m are its later class members of another file; the members in catalogue order
// with a running count of their pairs give each pair its row.
#include "pair_list.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "radix_sort.h"

namespace quorvane {

void PairList::Clear() {
  *this = PairList();
}

void PairList::Assign(std::vector<ClassedRecord> records) {
  Clear();
  const std::size_t n = records.size();
  members_.resize(n);
  classEnd_.resize(n);
  mixed_.assign(n, false);
  std::vector<std::uint32_t> files;
  for (std::size_t begin = 0; begin < n;) {
    std::size_t end = begin + 1;
    while (end < n && records[end].label == records[begin].label) {
      ++end;
    }
    files.clear();
    for (std::size_t i = begin; i < end; ++i) {
      members_[i] = Member{records[i].pos, records[i].file};
      classEnd_[i] = static_cast<std::uint32_t>(end);
      files.push_back(records[i].file);
    }
    if (files.size() > 2) {
      std::sort(files.begin(), files.end());
    }
    if (std::adjacent_find(files.begin(), files.end()) != files.end()) {
      std::fill(mixed_.begin() + static_cast<std::ptrdiff_t>(begin),
                mixed_.begin() + static_cast<std::ptrdiff_t>(end), true);
    }
    begin = end;
  }
  records = {};  // give the memory back before the index is built
  // The members in catalogue order: (position, member) sorted by the position, which no two
  // members share.
  auto byPos = std::make_unique_for_overwrite<std::uint64_t[]>(n);
  std::int32_t last = 0;
  for (std::size_t m = 0; m < n; ++m) {
    byPos[m] = static_cast<std::uint64_t>(members_[m].pos) << 32 | m;
    last = std::max(last, members_[m].pos);
  }
  RadixSort(
      byPos, n, [](std::uint64_t key) { return key; }, 32,
      32 + static_cast<int>(std::bit_width(static_cast<std::uint32_t>(last))));
  byPos_.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    byPos_[i] = static_cast<std::uint32_t>(byPos[i]);
  }
  byPos.reset();
  Index();
}

void PairList::Index() {
  const std::size_t n = members_.size();
  // Pairs per member: its later class members, less those that name the same file.
  std::vector<std::int64_t> pairsOf(n);
  std::unordered_map<std::uint32_t, std::uint32_t> laterOfFile;
  for (std::size_t end = n; end > 0;) {
    std::size_t begin = end - 1;
    while (begin > 0 && classEnd_[begin - 1] == end) {
      --begin;
    }
    laterOfFile.clear();
    for (std::size_t m = end; m-- > begin;) {
      std::int64_t later = static_cast<std::int64_t>(end - m - 1);
      if (mixed_[m]) {
        later -= laterOfFile[members_[m].file]++;
      }
      pairsOf[m] = later;
    }
    end = begin;
  }
  pairsBefore_.assign(n + 1, 0);
  for (std::size_t i = 0; i < n; ++i) {
    pairsBefore_[i + 1] = pairsBefore_[i] + pairsOf[byPos_[i]];
  }
  if (n == 0) {
    pairsBefore_.clear();
  }
}

std::uint32_t PairList::LaterPartner(std::uint32_t m, std::int64_t rank) const {
  if (!mixed_[m]) {
    return m + 1 + static_cast<std::uint32_t>(rank);
  }
  for (std::uint32_t i = m + 1;; ++i) {
    if (members_[i].file != members_[m].file && rank-- == 0) {
      return i;
    }
  }
}

Pair PairList::operator[](std::int64_t k) const {
  const auto after = std::upper_bound(pairsBefore_.begin(), pairsBefore_.end(), k);
  const std::size_t i = static_cast<std::size_t>(after - pairsBefore_.begin()) - 1;
  const std::uint32_t m = byPos_[i];
  return Pair{members_[m].pos, members_[LaterPartner(m, k - pairsBefore_[i])].pos};
}

void PairList::FilesOfClass(std::uint32_t start, std::vector<std::int32_t>& files) const {
  files.clear();
  const std::uint32_t end = classEnd_[start];
  std::unordered_set<std::uint32_t> named;  // only for a class with a file of several names
  for (std::uint32_t m = start; m < end; ++m) {
    if (!mixed_[m] || named.insert(members_[m].file).second) {
      files.push_back(members_[m].pos);
    }
  }
}

std::vector<RowRange> PairList::ForgetPosition(std::int32_t pos) {
  std::vector<RowRange> gone;
  const auto found =
      std::lower_bound(byPos_.begin(), byPos_.end(), pos,
                       [&](std::uint32_t m, std::int32_t p) { return members_[m].pos < p; });
  const bool classed = found != byPos_.end() && members_[*found].pos == pos;
  if (classed) {
    const std::size_t at = static_cast<std::size_t>(found - byPos_.begin());
    const std::uint32_t m = *found;
    std::uint32_t classBegin = m;
    while (classBegin > 0 && classEnd_[classBegin - 1] == classEnd_[m]) {
      --classBegin;
    }
    // The pairs (y, pos) of the earlier members y of another file: m's rank among y's partners
    // is the members between them, less those of y's own file.
    const auto rowOf = [&](std::uint32_t y) {
      const auto it =
          std::lower_bound(byPos_.begin(), byPos_.end(), members_[y].pos,
                           [&](std::uint32_t a, std::int32_t p) { return members_[a].pos < p; });
      return pairsBefore_[static_cast<std::size_t>(it - byPos_.begin())];
    };
    std::vector<std::int64_t> rows;
    std::unordered_map<std::uint32_t, std::uint32_t> between;
    for (std::uint32_t y = m; y-- > classBegin;) {
      std::int64_t rank = static_cast<std::int64_t>(m - y - 1);
      if (mixed_[m]) {
        rank -= between[members_[y].file]++;
      }
      if (members_[y].file != members_[m].file) {
        rows.push_back(rowOf(y) + rank);
      }
    }
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
      if (!gone.empty() && gone.back().end == *it) {
        ++gone.back().end;
      } else {
        gone.push_back(RowRange{*it, *it + 1});
      }
    }
    // Then m's own pairs, which follow every pair of an earlier first file.
    const RowRange own{pairsBefore_[at], pairsBefore_[at + 1]};
    if (own.first != own.end) {
      if (!gone.empty() && gone.back().end == own.first) {
        gone.back().end = own.end;
      } else {
        gone.push_back(own);
      }
    }

    members_.erase(members_.begin() + m);
    classEnd_.erase(classEnd_.begin() + m);
    mixed_.erase(mixed_.begin() + m);
    for (std::uint32_t& end : classEnd_) {
      end -= end > m ? 1 : 0;
    }
    byPos_.erase(byPos_.begin() + static_cast<std::ptrdiff_t>(at));
    for (std::uint32_t& member : byPos_) {
      member -= member > m ? 1 : 0;
    }
  }
  for (Member& member : members_) {
    member.pos -= member.pos > pos ? 1 : 0;
  }
  if (classed) {
    Index();
  }
  return gone;
}

void PairList::ForgetPositions(const std::vector<std::int32_t>& positions) {
  if (positions.empty()) {
    return;
  }
  // The members left, each with its position less the removed ones before it, in the order of
  // the classes: the records Assign takes, with a class's end as its label.
  std::vector<ClassedRecord> records;
  records.reserve(members_.size());
  for (std::size_t m = 0; m < members_.size(); ++m) {
    const std::int32_t pos = members_[m].pos;
    const auto below = std::lower_bound(positions.begin(), positions.end(), pos);
    if (below != positions.end() && *below == pos) {
      continue;
    }
    records.push_back(ClassedRecord{static_cast<std::int32_t>(classEnd_[m]),
                                    pos - static_cast<std::int32_t>(below - positions.begin()),
                                    members_[m].file});
  }
  Assign(std::move(records));
}

void PairList::JoinFile(std::int32_t pos, std::int32_t samePos) {
  const auto memberAt = [&](std::int32_t p) -> std::optional<std::uint32_t> {
    const auto it =
        std::lower_bound(byPos_.begin(), byPos_.end(), p,
                         [&](std::uint32_t m, std::int32_t q) { return members_[m].pos < q; });
    if (it == byPos_.end() || members_[*it].pos != p) {
      return std::nullopt;
    }
    return *it;
  };
  const auto m = memberAt(pos);
  const auto same = memberAt(samePos);
  if (!m || !same || classEnd_[*m] != classEnd_[*same]) {
    return;
  }
  members_[*m].file = members_[*same].file;
  std::uint32_t begin = *m;
  while (begin > 0 && classEnd_[begin - 1] == classEnd_[*m]) {
    --begin;
  }
  std::fill(mixed_.begin() + static_cast<std::ptrdiff_t>(begin),
            mixed_.begin() + static_cast<std::ptrdiff_t>(classEnd_[*m]), true);
  Index();
}

void RemoveCatalogueRecords(FileCatalogue& catalogue, PairList& pairs,
                            const std::vector<std::int32_t>& positions) {
  catalogue.RemoveAt(positions);
  pairs.ForgetPositions(positions);
}

std::vector<RowRange> RemoveCatalogueRecord(FileCatalogue& catalogue, PairList& pairs,
                                            std::int32_t pos) {
  catalogue.SelectAt(pos);
  catalogue.RemoveCurrent();
  catalogue.Rewind();
  return pairs.ForgetPosition(pos);
}

}  // namespace quorvane
