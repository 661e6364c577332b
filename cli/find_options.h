// SPDX-License-Identifier: GPL-3.0-or-later
// The options of quorvane-find, read from its arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "search.h"

namespace quorvane {

enum class Format { kPairs, kGroups, kJson };

struct FindOptions {
  bool stats = false;
  bool quiet = false;
  Format format = Format::kPairs;
  bool sortBySpace = false;
  WalkFilter filter;
  std::vector<std::string_view> folders;  // as given, views of argv
};

// "123", "1K", "10M", ...: bytes, with K, M, G or T for powers of 1024; nullopt for anything
// else or a number past the largest size.
std::optional<std::int64_t> ParseSize(std::string_view text);

// nullopt with the options read, or the exit code of a wrong call (after its complaint), of
// --help or of --version.
std::optional<int> ParseFindOptions(int argc, char** argv, FindOptions& options);

}  // namespace quorvane
