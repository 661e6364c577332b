// SPDX-License-Identifier: GPL-3.0-or-later
// A catalogue record for a real file, as the walk would leave it, for the tests that fill a
// catalogue by hand from files they made.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <string_view>

#include "catalogue_record.h"
#include "file_catalogue.h"
#include "posix_file.h"

namespace quorvane::testing {

// Appends the record of path: size and id from stat() following links, the folder without its
// trailing "/".
inline void AddAsWalked(FileCatalogue& catalogue, const std::string& path) {
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0) << path;
  const auto slash = path.rfind('/');
  catalogue.InsertAfterCurrent(Record(std::string_view(path).substr(slash + 1),
                                      std::string_view(path).substr(0, slash), status.st_size,
                                      IdOf(status)));
}

}  // namespace quorvane::testing
