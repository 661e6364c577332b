// SPDX-License-Identifier: GPL-3.0-or-later
// The memory of a search as a rescan asks it: files appended in the pass's order (size, device,
// inode) are found again by a merge, with the times and label they were appended with, however
// far apart their two times lie; other sizes, devices and inodes are not found.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "content_memory.h"

namespace quorvane {
namespace {

struct Remembered {
  std::int64_t size;
  FileId id;
  FileTimes times;
  std::uint32_t label;
};

constexpr std::int64_t kSecond = 1000000000;
constexpr std::int64_t kYear = 365 * 24 * 3600 * kSecond;

// In the pass's order; times as files have them: written once (the same time twice, or the change
// a little later), copied with their modification time kept (years before), set ahead of the
// change time, the change just 4.29 s after the modification (the most the compact form holds).
const std::vector<Remembered> kFiles = {
    {10, {1, 5}, {50 * kYear, 50 * kYear}, 0},
    {10, {1, 9}, {50 * kYear, 50 * kYear + 17}, 0},
    {10, {2, 3}, {20 * kYear, 51 * kYear}, ContentMemory::kAlone},
    {4096, {1, 2}, {80 * kYear, 51 * kYear + 1}, 3},
    {4096, {1, 7}, {51 * kYear, 51 * kYear + 4294967294}, 4},
    {4096, {1, 8}, {51 * kYear, 51 * kYear + 4294967295}, 3},
    {4096, {1, 11}, {-kYear, 51 * kYear}, 4},
    {1 << 30, {7, 1}, {0, 0}, ContentMemory::kAlone},
};

ContentMemory MemoryOf(const std::vector<Remembered>& files) {
  ContentMemory memory;
  memory.Reserve(files.size());
  for (const Remembered& file : files) {
    memory.Append(file.size, file.id, file.times, file.label);
  }
  return memory;
}

TEST(ContentMemory, FindsEveryFileByOneMergeWithItsTimesAndLabel) {
  const ContentMemory memory = MemoryOf(kFiles);
  ASSERT_EQ(memory.size(), kFiles.size());
  ContentMemory::Cursor cursor(memory);
  std::size_t run = 0;
  for (const Remembered& file : kFiles) {
    const std::uint32_t at = cursor.Find(file.size, file.id);
    ASSERT_NE(at, ContentMemory::kNone) << file.size << " " << file.id.inode;
    EXPECT_EQ(memory.TimesAt(at), file.times) << file.size << " " << file.id.inode;
    EXPECT_EQ(memory.LabelAt(at), file.label);
    EXPECT_EQ(memory.IdAt(at, run), file.id);
  }
}

TEST(ContentMemory, FindsNothingElseAndEachFileFromAnywhere) {
  const ContentMemory memory = MemoryOf(kFiles);
  // Asked in order among files it does not hold: another size, device or inode, and past the end.
  const std::vector<std::pair<std::int64_t, FileId>> asked = {{9, {1, 5}},
                                                              {10, {1, 4}},
                                                              {10, {1, 5}},
                                                              {10, {1, 6}},
                                                              {10, {2, 9}},
                                                              {11, {1, 5}},
                                                              {4096, {1, 2}},
                                                              {4096, {1, 10}},
                                                              {4096, {1, 11}},
                                                              {4096, {2, 1}},
                                                              {1 << 30, {7, 1}},
                                                              {1 << 30, {7, 2}},
                                                              {std::int64_t{1} << 40, {1, 1}}};
  const std::vector<bool> held = {false, false, true,  false, false, false, true,
                                  false, true,  false, true,  false, false};
  ContentMemory::Cursor cursor(memory);
  for (std::size_t i = 0; i < asked.size(); ++i) {
    EXPECT_EQ(cursor.Find(asked[i].first, asked[i].second) != ContentMemory::kNone, held[i]) << i;
  }
  // A cursor of its own for each file, as each thread starts where its files begin.
  for (const Remembered& file : kFiles) {
    ContentMemory::Cursor fresh(memory);
    const std::uint32_t at = fresh.Find(file.size, file.id);
    ASSERT_NE(at, ContentMemory::kNone);
    EXPECT_EQ(memory.TimesAt(at), file.times);
  }
}

TEST(ContentMemory, LeavesOutAFileOfADeviceBeyond32Bits) {
  ContentMemory memory;
  memory.Append(10, FileId{std::uint64_t{1} << 32, 5}, FileTimes{1, 1}, 0);
  memory.Append(10, FileId{(std::uint64_t{1} << 32) + 1, 5}, FileTimes{1, 1}, 0);
  EXPECT_TRUE(memory.empty());
  // Not found under the device its lower bits name either.
  memory.Append(10, FileId{2, 5}, FileTimes{1, 1}, 0);
  ContentMemory::Cursor cursor(memory);
  EXPECT_EQ(cursor.Find(10, FileId{0, 5}), ContentMemory::kNone);
  EXPECT_EQ(cursor.Find(10, FileId{1, 5}), ContentMemory::kNone);
  EXPECT_NE(cursor.Find(10, FileId{2, 5}), ContentMemory::kNone);
  memory.Clear();
  EXPECT_TRUE(memory.empty());
}

}  // namespace
}  // namespace quorvane
