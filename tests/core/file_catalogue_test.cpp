// The record lists: insertion order, removal and the current record, positions, FullPath.
#include "file_catalogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvane {
namespace {

// Fills a fresh list with records named after the given texts, the way the walk does.
void Fill(RecordList& list, const std::vector<std::string>& names) {
  list.Clear();
  for (const auto& name : names) {
    list.InsertAfterCurrent().name = name;
  }
}

std::string Names(const RecordList& list) {
  std::string out;
  for (std::int32_t i = 0; i < list.size(); ++i) {
    out += list[i].name;
  }
  return out;
}

std::string CurrentName(RecordList& list) {
  return list.CurrentPos() < 0 ? std::string("-") : list.Current().name;
}

TEST(FileCatalogue, ClearOnEmptyListLeavesNoCurrent) {
  RecordList list;
  list.Clear();
  EXPECT_EQ(list.size(), 0);
  EXPECT_EQ(list.CurrentPos(), -1);
}

TEST(FileCatalogue, InsertionsAppendAfterClearAndLastIsCurrent) {
  RecordList list;
  Fill(list, {"a", "b", "c"});
  EXPECT_EQ(Names(list), "abc");
  EXPECT_EQ(CurrentName(list), "c");
}

TEST(FileCatalogue, InsertAfterCurrentPlacesRecord) {
  RecordList list;
  Fill(list, {"a", "b"});
  list.Rewind();
  list.InsertAfterCurrent().name = "x";
  EXPECT_EQ(Names(list), "xab");
  list.SelectAt(1);  // a
  list.InsertAfterCurrent().name = "y";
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
    RecordList list;
    Fill(list, {"a", "b", "c"});
    list.SelectAt(c.select);
    list.RemoveCurrent();
    EXPECT_EQ(Names(list), c.left) << "select " << c.select;
    EXPECT_EQ(CurrentName(list), c.current) << "select " << c.select;
  }
  RecordList one;
  Fill(one, {"a"});
  one.RemoveCurrent();
  EXPECT_EQ(one.size(), 0);
  EXPECT_EQ(one.CurrentPos(), -1);
}

TEST(FileCatalogue, PositionsFollowRemovalAndIdentityIsKept) {
  RecordList list;
  Fill(list, {"a", "b", "c"});
  const FileRecord& c = list[2];
  list.SelectAt(1);
  list.RemoveCurrent();
  list.Rewind();
  list.SetCurrent(c);
  EXPECT_EQ(list.CurrentPos(), 1);
  EXPECT_EQ(list.Current().name, "c");
  list.SelectAt(0);
  list.InsertAfterCurrent().name = "n";
  list.SetCurrent(c);
  EXPECT_EQ(list.CurrentPos(), 2);
}

TEST(FileCatalogue, AdvanceWalksOnceAndStopsAtTheEnd) {
  RecordList empty;
  EXPECT_FALSE(empty.Advance());
  EXPECT_EQ(empty.CurrentPos(), -1);

  RecordList list;
  Fill(list, {"a", "b", "c"});
  list.Rewind();
  const std::vector<bool> expected = {true, true, true, false, false};
  for (bool e : expected) {
    EXPECT_EQ(list.Advance(), e);
  }
  EXPECT_EQ(list.CurrentPos(), 2);
}

TEST(FileCatalogue, SelectAtClampsToTheList) {
  RecordList list;
  Fill(list, {"a", "b", "c"});
  const std::pair<std::int32_t, const char*> cases[] = {
      {-1, "-"}, {0, "a"}, {1, "b"}, {3, "c"}, {7, "c"}};
  for (const auto& [pos, name] : cases) {
    list.SelectAt(pos);
    EXPECT_EQ(CurrentName(list), name) << pos;
  }
  RecordList empty;
  for (std::int32_t pos : {-1, 0, 5}) {
    empty.SelectAt(pos);
    EXPECT_EQ(empty.CurrentPos(), -1);
  }
}

TEST(FileCatalogue, FullPathPutsOneSeparator) {
  FileRecord r;
  r.name = "x.txt";
  EXPECT_EQ(FullPath(r), "/x.txt");  // a file in the root folder has an empty folder text
  r.folder = SharedText("/data/Sub");
  r.name = "a.b";
  EXPECT_EQ(FullPath(r), "/data/Sub/a.b");
  r.name.clear();
  EXPECT_EQ(FullPath(r), "/data/Sub/");
}

}  // namespace
}  // namespace quorvane
