// SPDX-License-Identifier: GPL-3.0-or-later
// PairList: every pair of catalogue records whose files have identical content, held as the
// classes of identical records rather than pair by pair. A class of k records gives up to
// k(k - 1)/2 pairs, so pairs are never stored: pair k is found on demand from prefix sums over
// the classed records in catalogue order. Memory grows with the classed records (about 24 bytes
// each), not with the pairs.
//
// The pairs are ordered by firstPos, then secondPos; a pair is two records of one class that
// name different files (two names of one file, a hard link, are never a pair). A pair's name is
// that of its later file, read from the catalogue.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "file_catalogue.h"

namespace quorvane {

struct Pair {
  std::int32_t firstPos = 0;   // catalogue position of the earlier file
  std::int32_t secondPos = 0;  // catalogue position of the later file (> firstPos)
  friend bool operator==(const Pair&, const Pair&) = default;
};

// A catalogue record that belongs to a class of identical content.
struct ClassedRecord {
  std::int32_t label = 0;  // the class; records with equal labels have identical content
  std::int32_t pos = 0;    // catalogue position
  std::uint32_t file = 0;  // records with equal file numbers name one file
};

// Rows first to end - 1 of the pair list.
struct RowRange {
  std::int64_t first = 0;
  std::int64_t end = 0;
  friend bool operator==(const RowRange&, const RowRange&) = default;
};

class PairList {
 public:
  PairList() = default;
  PairList(const PairList&) = delete;
  PairList& operator=(const PairList&) = delete;
  PairList(PairList&&) = default;
  PairList& operator=(PairList&&) = default;

  void Clear();
  // Replaces the pairs with those of the given classes. records must be sorted by label, then
  // by pos, and no pos may appear twice.
  void Assign(std::vector<ClassedRecord> records);

  // The number of pairs; it does not wrap, whatever the classes.
  std::int64_t size() const { return pairsBefore_.empty() ? 0 : pairsBefore_.back(); }
  bool empty() const { return size() == 0; }
  // Pair k, 0 <= k < size(), in O(log n) for n classed records (a class in which one file has
  // several names takes a walk over that class).
  Pair operator[](std::int64_t k) const;

  // Calls visit(Pair) for every pair in order, in constant time per pair, until visit returns
  // false.
  template <typename Visit>
  void ForEach(Visit&& visit) const;

  // The classes, each named by the index of its first member. Calls visit(std::uint32_t) for
  // every class in the order of its first record, until visit returns false.
  template <typename Visit>
  void ForEachClass(Visit&& visit) const;
  // Calls visit(Pair) for every pair of class start, in the order of ForEach, until visit
  // returns false.
  template <typename Visit>
  void ForEachPairOfClass(std::uint32_t start, Visit&& visit) const;
  // The files of class start, in catalogue order, each by its first record's position: names
  // of a file past its first (hard links, links, views of it) are left out. Replaces files.
  void FilesOfClass(std::uint32_t start, std::vector<std::int32_t>& files) const;
  // As FilesOfClass, but a file of several names is given by its first name for which
  // preferred(std::int32_t pos) is true, in the place of its first name; by its first name when
  // none is. preferred is asked only about names of files that have more than one, so that a
  // class of files of one name each costs no call.
  template <typename Preferred>
  void FilesOfClass(std::uint32_t start, std::vector<std::int32_t>& files,
                    Preferred&& preferred) const;

  // Takes out every pair naming catalogue position pos and moves the positions behind it down
  // by one, as when the catalogue record at pos is removed. Returns the rows the pairs had,
  // ascending, adjacent rows joined.
  std::vector<RowRange> ForgetPosition(std::int32_t pos);
  // ForgetPosition for every position of positions (ascending, each once) at once, as when those
  // catalogue records are removed together: in time linear in the classed records, however
  // many positions. Rows are renumbered.
  void ForgetPositions(const std::vector<std::int32_t>& positions);
  // Record pos now names the file that record samePos names (its name became a hard link to it):
  // the pairs of the two go, and pos pairs with the other files of its class as samePos does.
  // Both must be members of one class; otherwise nothing changes. Rows are renumbered.
  void JoinFile(std::int32_t pos, std::int32_t samePos);

 private:
  struct Member {
    std::int32_t pos = 0;
    std::uint32_t file = 0;
  };
  void Index();
  // The pair of member m with its later member at rank `rank` among those of another file.
  std::uint32_t LaterPartner(std::uint32_t m, std::int64_t rank) const;
  std::int64_t PairsOf(std::uint32_t m) const;

  std::vector<Member> members_;            // grouped by class, each class in catalogue order
  std::vector<std::uint32_t> classEnd_;    // per member, one past the last member of its class
  std::vector<bool> mixed_;                // per member: its class has a file with several names
  std::vector<std::uint32_t> byPos_;       // members in catalogue order
  std::vector<std::int64_t> pairsBefore_;  // per entry of byPos_, the pairs of earlier ones; +1
};

// The stale-pair rule of a deletion: removes catalogue record pos together with every pair that
// names it, and moves every later position held in pairs down by one, so that each pair left
// still names the two files it named before. Returns the rows of the pairs that went, ascending.
// pos must be a position of the catalogue.
std::vector<RowRange> RemoveCatalogueRecord(FileCatalogue& catalogue, PairList& pairs,
                                            std::int32_t pos);

// RemoveCatalogueRecord for every position of positions (ascending, each once, each a position
// of the catalogue) at once: one pass over the catalogue and one over the pairs, where one
// removal after the other would move the records behind each of them.
void RemoveCatalogueRecords(FileCatalogue& catalogue, PairList& pairs,
                            const std::vector<std::int32_t>& positions);

template <typename Visit>
void PairList::ForEachClass(Visit&& visit) const {
  for (const std::uint32_t m : byPos_) {
    if ((m == 0 || classEnd_[m - 1] != classEnd_[m]) && !visit(m)) {
      return;
    }
  }
}

template <typename Visit>
void PairList::ForEachPairOfClass(std::uint32_t start, Visit&& visit) const {
  const std::uint32_t end = classEnd_[start];
  for (std::uint32_t m = start; m < end; ++m) {
    for (std::uint32_t i = m + 1; i < end; ++i) {
      if (members_[i].file != members_[m].file && !visit(Pair{members_[m].pos, members_[i].pos})) {
        return;
      }
    }
  }
}

template <typename Preferred>
void PairList::FilesOfClass(std::uint32_t start, std::vector<std::int32_t>& files,
                            Preferred&& preferred) const {
  if (!mixed_[start]) {
    FilesOfClass(start, files);
    return;
  }
  files.clear();
  const std::uint32_t end = classEnd_[start];
  std::unordered_map<std::uint32_t, std::uint32_t> names;  // per file, its names in the class
  for (std::uint32_t m = start; m < end; ++m) {
    ++names[members_[m].file];
  }
  // Per file, where it stands in files, and whether a name is still to be chosen.
  std::unordered_map<std::uint32_t, std::pair<std::size_t, bool>> placed;
  for (std::uint32_t m = start; m < end; ++m) {
    const Member member = members_[m];
    const auto [at, first] = placed.try_emplace(member.file, files.size(), true);
    if (first) {
      files.push_back(member.pos);
      at->second.second = names[member.file] > 1 && !preferred(member.pos);
    } else if (at->second.second && preferred(member.pos)) {
      files[at->second.first] = member.pos;
      at->second.second = false;
    }
  }
}

template <typename Visit>
void PairList::ForEach(Visit&& visit) const {
  for (const std::uint32_t m : byPos_) {
    const Member first = members_[m];
    for (std::uint32_t i = m + 1; i < classEnd_[m]; ++i) {
      if (members_[i].file != first.file && !visit(Pair{first.pos, members_[i].pos})) {
        return;
      }
    }
  }
}

}  // namespace quorvane
