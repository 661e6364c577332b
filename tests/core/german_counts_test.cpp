// SPDX-License-Identifier: GPL-3.0-or-later
// German counts as the window and the command lines word them.
#include "german_counts.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

TEST(GermanCounts, GroupedByThousandsSingularForOne) {
  const std::pair<std::int64_t, const char*> grouped[] = {
      {0, "0"},          {999, "999"},
      {1000, "1.000"},   {1234567, "1.234.567"},
      {-1234, "-1.234"}, {INT64_MAX, "9.223.372.036.854.775.807"},
  };
  for (const auto& [n, text] : grouped) {
    EXPECT_EQ(GroupedCount(n), text);
  }
  EXPECT_EQ(CountOf(1, "Datei", "Dateien"), "1 Datei");
  EXPECT_EQ(CountOf(0, "Datei", "Dateien"), "0 Dateien");
  EXPECT_EQ(FilesInFolders(1, 1), "1 Datei in 1 Ordner");
  EXPECT_EQ(FilesInFolders(12345, 67), "12.345 Dateien in 67 Ordnern");
}

// Sizes in binary units with one decimal, rounded, never past their unit.
TEST(GermanCounts, BytesInTheirUnit) {
  const std::pair<std::int64_t, const char*> sizes[] = {
      {0, "0 Bytes"},
      {1, "1 Byte"},
      {1023, "1.023 Bytes"},
      {1024, "1,0 KiB"},
      {1536, "1,5 KiB"},
      {1024 * 1024 - 1, "1,0 MiB"},
      {std::int64_t{5} << 30, "5,0 GiB"},
      {(std::int64_t{1} << 40) * 1000, "1.000,0 TiB"},
      {(std::int64_t{1} << 40) * 1234, "1,2 PiB"},
      {INT64_MAX, "8,0 EiB"},
  };
  for (const auto& [n, text] : sizes) {
    EXPECT_EQ(BytesText(n), text) << n;
  }
}

}  // namespace
}  // namespace quorvane
