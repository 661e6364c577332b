// SPDX-License-Identifier: GPL-3.0-or-later
// The class reports written and read back in both forms, with names that hold every byte a
// name can (TAB, newline, backslash, quotes, bytes that are not UTF-8), JSON as other programs
// write it, and the reports that must not be read at all.
#include "duplicate_report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "test_tree.h"

namespace quorvane {
namespace {

using testing::ContentOf;
using testing::TempTree;

ReportReading ReadText(const std::string& text) {
  std::FILE* stream = ::fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  EXPECT_NE(stream, nullptr);
  ReportReading reading = ReadReport(stream);
  std::fclose(stream);
  return reading;
}

const std::vector<ReportGroup> kOddGroups = {
    {5, {"/a/tab\tname", "/a/new\nline", "/a/back\\slash", "/a/\"quoted\""}},
    {4096, {"/b/bad\xff\xfename", "/b/ümlaut", "/b/ctl\x01x"}},
};

TEST(Report, BothFormsReadBackWhatWasWritten) {
  for (const ReportFormat format : {ReportFormat::kGroups, ReportFormat::kJson}) {
    std::string text;
    for (const ReportGroup& group : kOddGroups) {
      AppendReportGroup(text, group, format);
    }
    const ReportReading reading = ReadText(text);
    EXPECT_EQ(reading.fault, "");
    EXPECT_EQ(reading.format, format);
    ASSERT_EQ(reading.groups.size(), kOddGroups.size());
    for (std::size_t g = 0; g < kOddGroups.size(); ++g) {
      EXPECT_EQ(reading.groups[g].files, kOddGroups[g].files);
      EXPECT_EQ(reading.groups[g].size, format == ReportFormat::kJson ? kOddGroups[g].size : -1);
    }
  }
}

TEST(Report, JsonAsOtherProgramsWriteIt) {
  struct Case {
    const char* line;
    std::int64_t size;
    std::vector<std::string> files;
  };
  const Case cases[] = {
      {R"({"size": 3, "files": ["/x", "/y"]})", 3, {"/x", "/y"}},
      {R"(  {"files":["/x","/y"],"size":3}  )", 3, {"/x", "/y"}},
      {R"({"size": 3, "hash": "ab", "n": 2, "ok": true, "files": ["\/x", "/\u00fc"]})",
       3,
       {"/x", "/\xc3\xbc"}},
      {R"({"size": 3, "files": ["/\ud83d\ude00", "/a\\tb"]})", 3, {"/\xf0\x9f\x98\x80", "/a\tb"}},
  };
  for (const Case& c : cases) {
    const ReportReading reading = ReadText(std::string(c.line) + "\n");
    EXPECT_EQ(reading.fault, "") << c.line;
    ASSERT_EQ(reading.groups.size(), 1U) << c.line;
    EXPECT_EQ(reading.groups[0].size, c.size);
    EXPECT_EQ(reading.groups[0].files, c.files);
  }
}

TEST(Report, AReportThatCannotBeReadGivesNoGroups) {
  const char* reports[] = {
      "/a\n/b\\x00\n",                                             // a NUL
      "/a\t/b\n",                                                  // the pairs form
      "/a\n/b\\q\n",                                               // an unknown escape
      "{\"size\": 3, \"files\": [\"/a\", \"/b\"]}\n/c\n",          // JSON, then a groups line
      "{\"size\": 3, \"files\": [\"/a\", \"/b\"]\n",               // cut off
      "{\"size\": -3, \"files\": [\"/a\", \"/b\"]}\n",             // no size
      "{\"size\": 3}\n",                                           // no files
      "{\"size\": 3, \"files\": [\"/a\", \"/b\\x00\"]}\n",         // a NUL in JSON
      "{\"size\": 3, \"files\": [\"/a\", \"\"]}\n",                // an empty path
      "{\"size\": 3, \"files\": [\"/a\", \"/b\"], \"x\": [1]}\n",  // a value not passed over
      "{\"size\": 3, \"files\": [\"/a\", \"/\\ud800\"]}\n",        // half a surrogate pair
  };
  for (const char* report : reports) {
    const ReportReading reading = ReadText(report);
    EXPECT_NE(reading.fault, "") << report;
    EXPECT_NE(reading.fault.find("Zeile "), std::string::npos) << reading.fault;
    EXPECT_TRUE(reading.groups.empty()) << report;
  }
}

TEST(Report, ClassesOfOneFileAreDropped) {
  const ReportReading groups = ReadText("/a\n\n/b\n/c\n\n\n/d\n");
  ASSERT_EQ(groups.groups.size(), 1U);
  EXPECT_EQ(groups.groups[0].files, (std::vector<std::string>{"/b", "/c"}));
  const ReportReading json = ReadText("{\"size\": 1, \"files\": [\"/a\"]}\n\n");
  EXPECT_EQ(json.fault, "");
  EXPECT_TRUE(json.groups.empty());
}

TEST(Report, WritingReplacesTheFileWholeAndLeavesNothingBeside) {
  TempTree t;
  const std::string path = t.File("report", "old\n");
  for (const ReportFormat format : {ReportFormat::kJson, ReportFormat::kGroups}) {
    ASSERT_EQ(WriteReportFile(path, kOddGroups, format), 0);
    const ReportReading reading = ReadReportFile(path);
    EXPECT_EQ(reading.fault, "");
    ASSERT_EQ(reading.groups.size(), 2U);
    EXPECT_EQ(reading.groups[1].files, kOddGroups[1].files);
  }
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(t.path())) {
    ++entries;
  }
  EXPECT_EQ(entries, 1U);
  // A folder that takes no file: nothing written, an errno, the old report untouched.
  EXPECT_NE(WriteReportFile(t.Path("missing/report"), kOddGroups, ReportFormat::kJson), 0);
  EXPECT_NE(ReadReportFile(t.Path("missing/report")).fault, "");
}

TEST(Report, TheGroupAsItIsNow) {
  TempTree t;
  ReportGroup group{5, {t.File("a", "12345"), t.Path("gone"), t.File("b", "123456")}};
  const PlanGroupFiles files = LookAtGroup(group);
  EXPECT_EQ(files.size, 5);
  ASSERT_EQ(files.files.size(), 3U);
  EXPECT_EQ(files.files[0].state, PlanFileState::kRegular);
  EXPECT_EQ(files.files[1].state, PlanFileState::kGone);
  EXPECT_EQ(files.files[2].size, 6);
  // The file of another size than the report says is never the one kept.
  const PlanGroup plan = PlanCleanUp(files, *ParseKeepRule("newest"));
  EXPECT_EQ(plan.kept, 0U);
}

}  // namespace
}  // namespace quorvane
