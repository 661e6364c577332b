// SPDX-License-Identifier: GPL-3.0-or-later
// The record lists: insertion order, removal and the current record, positions, FullPath.
#include "file_catalogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue_record.h"

namespace quorvane {
namespace {

// Fills a fresh list with records named after the given texts, the way the walk does.
void Fill(FileCatalogue& list, const std::vector<std::string>& names) {
  list.Clear();
  for (const auto& name : names) {
    list.InsertAfterCurrent(testing::Record(name));
  }
}

std::string Names(const FileCatalogue& list) {
  std::string out;
  for (std::int32_t i = 0; i < list.size(); ++i) {
    out += list[i].name;
  }
  return out;
}

std::string CurrentName(FileCatalogue& list) {
  return list.CurrentPos() < 0 ? std::string("-") : list.Current().name;
}

TEST(FileCatalogue, ClearOnEmptyListLeavesNoCurrent) {
  FileCatalogue list;
  list.Clear();
  EXPECT_EQ(list.size(), 0);
  EXPECT_EQ(list.CurrentPos(), -1);
}

TEST(FileCatalogue, InsertionsAppendAfterClearAndLastIsCurrent) {
  FileCatalogue list;
  Fill(list, {"a", "b", "c"});
  EXPECT_EQ(Names(list), "abc");
  EXPECT_EQ(CurrentName(list), "c");
}

TEST(FileCatalogue, InsertAfterCurrentPlacesRecord) {
  FileCatalogue list;
  Fill(list, {"a", "b"});
  list.Rewind();
  list.InsertAfterCurrent(testing::Record("x"));
  EXPECT_EQ(Names(list), "xab");
  list.SelectAt(1);  // a
  list.InsertAfterCurrent(testing::Record("y"));
  EXPECT_EQ(Names(list), "xayb");
  EXPECT_EQ(list.CurrentPos(), 2);
}

TEST(FileCatalogue, RemoveCurrentByPosition) {
  struct Case {
    std::int32_t select;
    const char* left;
    const char* current;
  };
  const Case cases[] = {
      {1, "ac", "a"},   // a middle record: its predecessor becomes current
      {0, "bc", "b"},   // the first: its successor
      {2, "ab", "b"},   // the last: its predecessor
      {-1, "abc", "-"}  // none current: nothing happens
  };
  for (const Case& c : cases) {
    FileCatalogue list;
    Fill(list, {"a", "b", "c"});
    list.SelectAt(c.select);
    list.RemoveCurrent();
    EXPECT_EQ(Names(list), c.left) << "select " << c.select;
    EXPECT_EQ(CurrentName(list), c.current) << "select " << c.select;
  }
  FileCatalogue one;
  Fill(one, {"a"});
  one.RemoveCurrent();
  EXPECT_EQ(one.size(), 0);
  EXPECT_EQ(one.CurrentPos(), -1);
}

TEST(FileCatalogue, TextsGivenOutStayValidWhileRecordsComeAndGo) {
  FileCatalogue list;
  Fill(list, {"a", "b", "c"});
  const FileRecord c = list[2];
  list.SelectAt(1);
  list.RemoveCurrent();
  EXPECT_EQ(list[1].name, "c");
  // Enough names to fill several blocks of the catalogue's text storage.
  const std::string longName(200, 'n');
  for (int i = 0; i < 20000; ++i) {
    ASSERT_TRUE(list.InsertAfterCurrent(
        testing::Record(longName + std::to_string(i), "/f" + std::to_string(i % 7))));
  }
  EXPECT_EQ(c.name, "c");
  EXPECT_EQ(list[0].name, "a");
  EXPECT_EQ(list[1].name, longName + "0");
  EXPECT_EQ(list[1].folder.view(), "/f0");
  EXPECT_EQ(list[list.size() - 2].name, longName + "19999");
  EXPECT_EQ(list[list.size() - 2].folder.view(), "/f" + std::to_string(19999 % 7));
  EXPECT_EQ(list[list.size() - 1].name, "c");
}

// What goes in comes out: 64-bit sizes and inodes, the folder text shared by a folder's records
// also where files of another device or of a kernel file system sit among them, and the texts of
// the record handed in copied, not kept.
TEST(FileCatalogue, RecordsKeepEveryField) {
  const std::int64_t huge = std::int64_t{1} << 62;
  using testing::Record;
  const std::vector<FileRecord> records = {
      Record("a", "/data", huge, {7, ~std::uint64_t{0}}),
      Record("b", "/data", 0, {~std::uint64_t{0}, 2}),
      Record("c", "/data", 5, {7, 3}, true),
      Record("d", "/data/sub", 6, {8, 4}),
      Record("e", "/data", 7, {7, 5}),
      Record("", "", 8),
      Record("g", "/data", -1, {9, 6}),
  };
  FileCatalogue list;
  for (const FileRecord& r : records) {
    std::string folder = r.folder.str();
    std::string name(r.name);
    ASSERT_TRUE(list.InsertAfterCurrent(Record(name, folder, r.size, r.id, r.neverRead)));
    folder.assign(folder.size(), '?');
    name.assign(name.size(), '?');
  }
  ASSERT_EQ(list.size(), static_cast<std::int32_t>(records.size()));
  for (std::int32_t i = 0; i < list.size(); ++i) {
    const FileRecord& want = records[static_cast<std::size_t>(i)];
    const FileRecord got = list[i];
    EXPECT_EQ(got.size, want.size) << i;
    EXPECT_EQ(list.SizeAt(i), want.size) << i;
    EXPECT_EQ(got.folder.view(), want.folder.view()) << i;
    EXPECT_EQ(got.name, want.name) << i;
    EXPECT_EQ(got.id, want.id) << i;
    EXPECT_EQ(list.IdAt(i), want.id) << i;
    EXPECT_EQ(got.neverRead, want.neverRead) << i;
    EXPECT_EQ(list.NeverReadAt(i), want.neverRead) << i;
  }
  // A record given back in is stored like the original.
  list.SelectAt(0);
  ASSERT_TRUE(list.InsertAfterCurrent(list[4]));
  EXPECT_EQ(FullPath(list[1]), "/data/e");
  EXPECT_EQ(list[1].id, (FileId{7, 5}));
}

// Past the limits an insertion fails and leaves the list as it was, never wrapping an offset: a
// list of fewer records or fewer text bytes stands in for the 32-bit limits.
TEST(FileCatalogue, InsertionsStopAtTheLimits) {
  FileCatalogue fewRecords(2);
  EXPECT_TRUE(fewRecords.InsertAfterCurrent(testing::Record("a")));
  EXPECT_TRUE(fewRecords.InsertAfterCurrent(testing::Record("b")));
  EXPECT_TRUE(fewRecords.full());
  EXPECT_FALSE(fewRecords.InsertAfterCurrent(testing::Record("c")));
  EXPECT_EQ(Names(fewRecords), "ab");

  // 10 bytes: the folder text and the names together.
  FileCatalogue fewBytes(FileCatalogue::kMostRecords, 10);
  EXPECT_TRUE(fewBytes.InsertAfterCurrent(testing::Record("abc", "/d")));
  EXPECT_TRUE(fewBytes.InsertAfterCurrent(testing::Record("defgh", "/d")));
  EXPECT_FALSE(fewBytes.InsertAfterCurrent(testing::Record("ij", "/d")));
  EXPECT_FALSE(fewBytes.full());
  EXPECT_EQ(fewBytes.size(), 2);
  EXPECT_EQ(fewBytes.CurrentPos(), 1);
  EXPECT_EQ(Names(fewBytes), "abcdefgh");
  EXPECT_TRUE(fewBytes.InsertAfterCurrent(testing::Record("", "/d")));

  FileCatalogue list;
  EXPECT_FALSE(list.InsertAfterCurrent(testing::Record(std::string(70000, 'x'))));
  EXPECT_TRUE(list.InsertAfterCurrent(testing::Record(std::string(65535, 'x'))));
  EXPECT_EQ(list.size(), 1);
}

TEST(FileCatalogue, SelectAtClampsToTheList) {
  FileCatalogue list;
  Fill(list, {"a", "b", "c"});
  const std::pair<std::int32_t, const char*> cases[] = {
      {-1, "-"}, {0, "a"}, {1, "b"}, {3, "c"}, {7, "c"}};
  for (const auto& [pos, name] : cases) {
    list.SelectAt(pos);
    EXPECT_EQ(CurrentName(list), name) << pos;
  }
  FileCatalogue empty;
  for (std::int32_t pos : {-1, 0, 5}) {
    empty.SelectAt(pos);
    EXPECT_EQ(empty.CurrentPos(), -1);
  }
}

TEST(FileCatalogue, FullPathPutsOneSeparator) {
  FileRecord r;
  r.name = "x.txt";
  EXPECT_EQ(FullPath(r), "/x.txt");  // a file in the root folder has an empty folder text
  r.folder = FolderText("/data/Sub");
  r.name = "a.b";
  EXPECT_EQ(FullPath(r), "/data/Sub/a.b");
  r.name = "";
  EXPECT_EQ(FullPath(r), "/data/Sub/");
}

}  // namespace
}  // namespace quorvane
