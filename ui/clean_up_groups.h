// SPDX-License-Identifier: GPL-3.0-or-later
// What the clean-up view shows and acts on: the classes of identical files of a search (or of a
// report read back) as groups of paths, held by the view itself, so that the main window's lists
// may change meanwhile. A file takes a few bytes beside its name's bytes; every folder text is
// stored once. Modification times are looked up when first asked for, so that a view of millions
// of files opens without touching the disk.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "file_catalogue.h"
#include "pair_list.h"
#include "reported_classes.h"

namespace quorvane {

class CleanUpGroups {
 public:
  // A class of two or more identical files.
  struct Group {
    std::int64_t size = 0;    // the bytes of each file
    std::uint32_t first = 0;  // its first file's index
    std::uint32_t count = 0;  // its files, at least two
    // The size the plan holds the files to: size, or -1 where a report did not tell it (size is
    // then the size of its first file as it was found).
    std::int64_t planSize = 0;
    // The space its copies past one take.
    std::int64_t ExtraBytes() const { return ExtraCopiesBytes(size, count); }
  };

  // Two folders that hold copies of each other's files: files counts the groups with a file in
  // both, bytes the size of one of those copies each.
  struct FolderPair {
    std::uint32_t a = 0;  // folder indices, a < b by text
    std::uint32_t b = 0;
    std::int64_t files = 0;
    std::int64_t bytes = 0;
  };

  // How the groups are ordered for display.
  enum class Order { kSpace, kSize, kFiles, kPath };

  // The folder the groups were found below ("" for none), without a trailing "/"; folders are
  // shown relative to it.
  explicit CleanUpGroups(std::string root = {});

  // Adds a group of the paths (absolute, each of size bytes); fewer than two paths add nothing.
  void AddGroup(std::int64_t size, const std::vector<std::string>& paths) {
    AddGroup(size, paths, size);
  }
  void AddGroup(std::int64_t size, const std::vector<std::string>& paths, std::int64_t planSize);
  // Call once every group is added: computes the folder pairs.
  void Finish();

  std::size_t GroupCount() const { return groups_.size(); }
  const Group& group(std::size_t g) const { return groups_[g]; }
  std::size_t FileCount() const { return files_.size(); }
  // The group of a file.
  std::uint32_t GroupOf(std::uint32_t file) const { return files_[file].group; }

  std::string_view Folder(std::uint32_t file) const { return folders_[files_[file].folder]; }
  std::uint32_t FolderIndex(std::uint32_t file) const { return files_[file].folder; }
  std::string_view Name(std::uint32_t file) const;
  std::string Path(std::uint32_t file) const;
  // The modification time in seconds since 1970, looked up on first use; INT64_MIN when the
  // file cannot be looked at.
  std::int64_t ModifiedAt(std::uint32_t file) const;

  const std::string& Root() const { return root_; }
  std::size_t FolderCount() const { return folders_.size(); }
  std::string_view FolderText(std::uint32_t folder) const { return folders_[folder]; }
  // A folder as shown: relative to Root when it lies below it, Root itself by its last name
  // ("Bilder", in full where a folder below it has that name too), the top folder as "/"; never
  // empty.
  std::string ShownFolder(std::uint32_t folder) const;

  // The totals: groups, copies past one per group, and the bytes those copies take.
  std::int64_t ExtraCopies() const { return extraCopies_; }
  std::int64_t ExtraBytes() const { return extraBytes_; }

  // The folder pairs, the most bytes first.
  const std::vector<FolderPair>& FolderPairs() const { return folderPairs_; }

  // The groups in the order, of those with a path that holds filter (any letter case; all for
  // an empty filter).
  std::vector<std::uint32_t> Shown(Order order, std::string_view filter) const;

 private:
  struct File {
    std::uint64_t nameAt = 0;
    std::uint32_t folder = 0;
    std::uint32_t group = 0;
    std::uint16_t nameLength = 0;
  };
  std::uint32_t FolderOf(std::string_view folder);

  std::string root_;
  std::string rootShown_;  // Root as ShownFolder names it
  std::vector<Group> groups_;
  std::vector<File> files_;
  std::string names_;  // every file's name, one after the other
  std::vector<std::string> folders_;
  std::unordered_map<std::string, std::uint32_t> folderIndex_;
  mutable std::vector<std::int64_t> modified_;  // per file; kUnknown until looked up
  std::int64_t extraCopies_ = 0;
  std::int64_t extraBytes_ = 0;
  std::vector<FolderPair> folderPairs_;
};

// The classes of a search's lists: each file once (a file of several names by a name that is no
// link to it, where it has one), in the order of their first records. root is the folder that was
// searched.
CleanUpGroups GroupsOfSearch(const FileCatalogue& catalogue, const PairList& pairs,
                             std::string root);

// Whether text holds filter, ASCII letters compared without their case.
bool HoldsIgnoringCase(std::string_view text, std::string_view filter);

}  // namespace quorvane
