// SPDX-License-Identifier: GPL-3.0-or-later
// The groups' storage, their totals, the folder pairs and the display order.
#include "clean_up_groups.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>

namespace quorvane {
namespace {

constexpr std::int64_t kUnknown = INT64_MAX;
constexpr std::int64_t kNotLookedAt = INT64_MIN;
// A group spread over more folders than this adds no folder pairs: its pairs would grow with the
// square of its folders, and such a group is no pair of folders that mirror each other.
constexpr std::size_t kMostFoldersPaired = 16;

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool HoldsIgnoringCase(std::string_view text, std::string_view filter) {
  if (filter.empty()) {
    return true;
  }
  if (filter.size() > text.size()) {
    return false;
  }
  const auto at = std::search(text.begin(), text.end(), filter.begin(), filter.end(),
                              [](char a, char b) { return Lower(a) == Lower(b); });
  return at != text.end();
}

CleanUpGroups::CleanUpGroups(std::string root) : root_(std::move(root)) {
  while (root_.size() > 1 && root_.back() == '/') {
    root_.pop_back();
  }
}

std::uint32_t CleanUpGroups::FolderOf(std::string_view folder) {
  std::string text(folder);
  const auto [at, added] =
      folderIndex_.try_emplace(text, static_cast<std::uint32_t>(folders_.size()));
  if (added) {
    folders_.push_back(std::move(text));
  }
  return at->second;
}

void CleanUpGroups::AddGroup(std::int64_t size, const std::vector<std::string>& paths,
                             std::int64_t planSize) {
  if (paths.size() < 2) {
    return;
  }
  Group group;
  group.size = size;
  group.planSize = planSize;
  group.first = static_cast<std::uint32_t>(files_.size());
  group.count = static_cast<std::uint32_t>(paths.size());
  const auto number = static_cast<std::uint32_t>(groups_.size());
  for (const std::string& path : paths) {
    const auto slash = path.rfind('/');
    const std::string_view folder =
        slash == std::string::npos ? std::string_view() : std::string_view(path).substr(0, slash);
    const std::string_view name = slash == std::string::npos
                                      ? std::string_view(path)
                                      : std::string_view(path).substr(slash + 1);
    File file;
    file.folder = FolderOf(folder.empty() && slash == 0 ? std::string_view() : folder);
    file.group = number;
    file.nameAt = names_.size();
    file.nameLength = static_cast<std::uint16_t>(std::min<std::size_t>(name.size(), UINT16_MAX));
    names_.append(name.substr(0, file.nameLength));
    files_.push_back(file);
  }
  groups_.push_back(group);
  extraCopies_ += group.count - 1;
  extraBytes_ += group.ExtraBytes();
}

void CleanUpGroups::Finish() {
  modified_.assign(files_.size(), kUnknown);
  std::unordered_map<std::uint64_t, std::size_t> pairAt;
  folderPairs_.clear();
  std::vector<std::uint32_t> folders;
  std::vector<std::uint64_t> keys;  // the group's folder pairs, each counted once
  const auto addKey = [&](std::uint32_t a, std::uint32_t b) {
    if (folders_[b] < folders_[a]) {
      std::swap(a, b);
    }
    keys.push_back((std::uint64_t{a} << 32) | b);
  };
  for (const Group& group : groups_) {
    folders.clear();
    for (std::uint32_t f = group.first; f < group.first + group.count; ++f) {
      folders.push_back(files_[f].folder);
    }
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    if (folders.size() < 2 || folders.size() > kMostFoldersPaired) {
      continue;
    }
    keys.clear();
    for (std::size_t i = 0; i < folders.size(); ++i) {
      for (std::size_t j = i + 1; j < folders.size(); ++j) {
        addKey(folders[i], folders[j]);
        // A mirrored tree: Bilder/2019 and Sicherung/2019 end alike, so their parents Bilder
        // and Sicherung mirror each other too, and one choice of a side covers every subfolder.
        std::string a = folders_[folders[i]];
        std::string b = folders_[folders[j]];
        for (;;) {
          const auto slashA = a.rfind('/');
          const auto slashB = b.rfind('/');
          if (slashA == std::string::npos || slashB == std::string::npos || slashA == 0 ||
              slashB == 0 ||
              std::string_view(a).substr(slashA) != std::string_view(b).substr(slashB)) {
            break;
          }
          a.resize(slashA);
          b.resize(slashB);
          if (a == b) {
            break;
          }
          addKey(FolderOf(a), FolderOf(b));
        }
      }
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    for (const std::uint64_t key : keys) {
      const auto [at, added] = pairAt.try_emplace(key, folderPairs_.size());
      if (added) {
        folderPairs_.push_back(FolderPair{static_cast<std::uint32_t>(key >> 32),
                                          static_cast<std::uint32_t>(key & UINT32_MAX), 0, 0});
      }
      FolderPair& pair = folderPairs_[at->second];
      ++pair.files;
      pair.bytes += group.size;
    }
  }
  // The most bytes first; of equal ones the pair nearer the top of the tree, which covers more.
  std::stable_sort(folderPairs_.begin(), folderPairs_.end(),
                   [this](const FolderPair& x, const FolderPair& y) {
                     if (x.bytes != y.bytes) {
                       return x.bytes > y.bytes;
                     }
                     if (x.files != y.files) {
                       return x.files > y.files;
                     }
                     return folders_[x.a].size() + folders_[x.b].size() <
                            folders_[y.a].size() + folders_[y.b].size();
                   });
  // The searched folder by its own name, as the user chose it ("Bilder"), never "."; in full
  // where a folder below it would be shown by the same name (Bilder/Bilder), so that no two
  // folders of a pair look alike.
  rootShown_ = root_ == "/" ? root_ : root_.substr(root_.rfind('/') + 1);
  for (std::uint32_t folder = 0; folder < folders_.size() && rootShown_ != root_; ++folder) {
    if (folders_[folder] != root_ && ShownFolder(folder) == rootShown_) {
      rootShown_ = root_;
    }
  }
}

std::string_view CleanUpGroups::Name(std::uint32_t file) const {
  const File& f = files_[file];
  return std::string_view(names_).substr(f.nameAt, f.nameLength);
}

std::string CleanUpGroups::Path(std::uint32_t file) const {
  return JoinedPath(Folder(file), Name(file));
}

std::int64_t CleanUpGroups::ModifiedAt(std::uint32_t file) const {
  if (file >= modified_.size()) {
    return kNotLookedAt;
  }
  std::int64_t& known = modified_[file];
  if (known == kUnknown) {
    struct stat status {};
    known = ::lstat(Path(file).c_str(), &status) == 0 ? static_cast<std::int64_t>(status.st_mtime)
                                                      : kNotLookedAt;
  }
  return known;
}

std::string CleanUpGroups::ShownFolder(std::uint32_t folder) const {
  const std::string& text = folders_[folder];
  // A file directly in "/" has the folder "": it is named "/", as is a searched "/".
  if (text.empty()) {
    return "/";
  }
  if (root_.empty()) {
    return text;
  }
  if (text == root_) {
    return rootShown_;
  }
  const std::string prefix = root_ == "/" ? root_ : root_ + "/";
  if (text.size() > prefix.size() && text.compare(0, prefix.size(), prefix) == 0) {
    return text.substr(prefix.size());
  }
  return text;
}

std::vector<std::uint32_t> CleanUpGroups::Shown(Order order, std::string_view filter) const {
  std::vector<std::uint32_t> shown;
  shown.reserve(groups_.size());
  for (std::uint32_t g = 0; g < groups_.size(); ++g) {
    const Group& group = groups_[g];
    bool holds = filter.empty();
    for (std::uint32_t f = group.first; !holds && f < group.first + group.count; ++f) {
      holds = HoldsIgnoringCase(Folder(f), filter) || HoldsIgnoringCase(Name(f), filter) ||
              (filter.find('/') != std::string_view::npos && HoldsIgnoringCase(Path(f), filter));
    }
    if (holds) {
      shown.push_back(g);
    }
  }
  // Equal keys keep the order of the search, so that the order never depends on the sort.
  const auto by = [&](auto key) {
    std::stable_sort(shown.begin(), shown.end(),
                     [&](std::uint32_t x, std::uint32_t y) { return key(x, y); });
  };
  switch (order) {
    case Order::kSpace:
      by([&](std::uint32_t x, std::uint32_t y) {
        return groups_[x].ExtraBytes() > groups_[y].ExtraBytes();
      });
      break;
    case Order::kSize:
      by([&](std::uint32_t x, std::uint32_t y) { return groups_[x].size > groups_[y].size; });
      break;
    case Order::kFiles:
      by([&](std::uint32_t x, std::uint32_t y) { return groups_[x].count > groups_[y].count; });
      break;
    case Order::kPath:
      by([&](std::uint32_t x, std::uint32_t y) {
        return Path(groups_[x].first) < Path(groups_[y].first);
      });
      break;
  }
  return shown;
}

CleanUpGroups GroupsOfSearch(const FileCatalogue& catalogue, const PairList& pairs,
                             std::string root) {
  CleanUpGroups groups(std::move(root));
  std::vector<std::int32_t> files;
  std::vector<std::string> paths;
  // A file of several names by one that is not a link to it, as the reports name it: what is
  // done to a link is done to the link alone.
  pairs.ForEachClass([&](std::uint32_t start) {
    ReportedFilesOfClass(catalogue, pairs, start, files);
    paths.clear();
    for (const std::int32_t pos : files) {
      paths.push_back(FullPath(catalogue[pos]));
    }
    if (!files.empty()) {
      groups.AddGroup(catalogue.SizeAt(files.front()), paths);
    }
    return true;
  });
  groups.Finish();
  return groups;
}

}  // namespace quorvane
