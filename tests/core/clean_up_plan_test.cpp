// SPDX-License-Identifier: GPL-3.0-or-later
// The plan of a clean-up on a real tree: a table of groups and rules, each held to the role it
// gives every file (kept, stays, goes, refused, left as it is), the tie it broke and the reason
// a group is left alone; groups that name one file twice; and the rule that a plan never acts on
// every file of a group.
#include "clean_up_plan.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "safe_delete.h"
#include "test_tree.h"
#include "walked_record.h"

namespace quorvane {
namespace {

using testing::TempTree;

void SetTime(const std::string& path, long seconds) {
  const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// The photo folder with its backup inside it, a copy outside, and the odd names around them.
void PhotoTree(TempTree& t) {
  t.File("Bilder/x", "photo");
  t.File("Bilder/Sicherung/x", "photo");
  t.File("Sicherung2/x", "photo");
  t.File("Andere/x", "photo");
  t.File("Andere/y", "photo");
  t.File("Andere/big", "photo, longer");
  t.HardLink("Bilder/x", "Bilder/Sicherung/hard");
  t.Link("../Bilder/x", "Andere/link");
  t.Link("../Bilder", "Andere/linkdir");
  t.Folder("Andere/folder");
  t.Fifo("Andere/fifo");
  t.Folder("Leer");
  SetTime(t.Path("Bilder/x"), 1000);
  SetTime(t.Path("Bilder/Sicherung/x"), 3000);
  SetTime(t.Path("Sicherung2/x"), 1500);
  SetTime(t.Path("Andere/x"), 2000);
  SetTime(t.Path("Andere/y"), 2000);
  SetTime(t.Path("Andere/big"), 2500);
}

struct Case {
  const char* name;
  std::vector<const char*> files;      // below the tree, in the order found
  const char* rule;                    // ParseKeepRule's text, folders below the tree
  std::vector<const char*> more = {};  // further folders of the same rule
  std::optional<std::size_t> keep = std::nullopt;
  bool sizeKnown = false;  // the group says the size of "photo"
  // Per file: K kept, S stays, G goes, R refused, L left as it is.
  const char* roles = "";
  bool tie = false;
  const char* leftAlone = "";  // a part of the reason; "" when the group is acted on
};

const Case kCases[] = {
    {.name = "FirstFound",
     .files = {"Bilder/x", "Bilder/Sicherung/x", "Andere/x"},
     .rule = "first",
     .roles = "KGG"},
    {.name = "FirstGoneTakesTheNextAndRefusesTheGone",
     .files = {"Andere/gone", "Bilder/x", "Andere/x"},
     .rule = "first",
     .roles = "RKG"},
    {.name = "Newest",
     .files = {"Bilder/x", "Bilder/Sicherung/x", "Andere/x"},
     .rule = "newest",
     .roles = "GKG"},
    {.name = "Oldest",
     .files = {"Andere/x", "Bilder/Sicherung/x", "Bilder/x"},
     .rule = "oldest",
     .roles = "GGK"},
    {.name = "NewestTieKeepsTheFirstFoundAndSaysSo",
     .files = {"Bilder/x", "Andere/y", "Andere/x"},
     .rule = "newest",
     .roles = "GKG",
     .tie = true},
    {.name = "NewestBetterAfterATieIsNoTie",
     .files = {"Andere/y", "Andere/x", "Bilder/Sicherung/x"},
     .rule = "newest",
     .roles = "GGK"},
    {.name = "ShortestTieKeepsTheFirstFound",
     .files = {"Bilder/Sicherung/x", "Andere/x", "Bilder/x"},
     .rule = "shortest",
     .roles = "GKG",
     .tie = true},
    {.name = "InAFolderWithTheBackupInsideKeepsAll",
     .files = {"Bilder/Sicherung/x", "Bilder/x", "Andere/x"},
     .rule = "in:Bilder",
     .roles = "KSG"},
    {.name = "NotInTheBackupInsideTheKeptFolder",
     .files = {"Bilder/Sicherung/x", "Bilder/x", "Andere/x"},
     .rule = "not-in:Bilder/Sicherung",
     .roles = "GKS"},
    {.name = "NotInTwoFolders",
     .files = {"Sicherung2/x", "Bilder/Sicherung/x", "Andere/x"},
     .rule = "not-in:Sicherung2",
     .more = {"Bilder/Sicherung"},
     .roles = "GGK"},
    {.name = "InTwoFolders",
     .files = {"Andere/x", "Sicherung2/x", "Bilder/x"},
     .rule = "in:Sicherung2",
     .more = {"Bilder"},
     .roles = "GKS"},
    {.name = "InWithNoFileInTheFolderLeavesTheGroup",
     .files = {"Bilder/x", "Andere/x"},
     .rule = "in:Leer",
     .roles = "LL",
     .leftAlone = "keine Datei der Gruppe liegt im Ordner"},
    {.name = "NotInWithEveryFileInsideLeavesTheGroup",
     .files = {"Bilder/Sicherung/x", "Bilder/x"},
     .rule = "not-in:Bilder",
     .roles = "LL",
     .leftAlone = "keine Datei der Gruppe liegt außerhalb"},
    {.name = "InWithTheOnlyFileThereGoneLeavesTheGroup",
     .files = {"Leer/x", "Andere/x"},
     .rule = "in:Leer",
     .roles = "LL",
     .leftAlone = "nicht mehr vorhanden"},
    {.name = "InDecidesByTheFolderOnDiskThroughALink",
     .files = {"Andere/x", "Andere/linkdir/Sicherung/x"},
     .rule = "in:Bilder",
     .roles = "GK"},
    {.name = "InAFolderNamedThroughALink",
     .files = {"Andere/x", "Bilder/x"},
     .rule = "in:Andere/linkdir",
     .roles = "GK"},
    {.name = "InWithDotDotSteps",
     .files = {"Andere/x", "Andere/../Bilder/x"},
     .rule = "in:Andere/../Bilder",
     .roles = "GK"},
    {.name = "NotInThroughALinkIntoTheFolderGoes",
     .files = {"Andere/linkdir/Sicherung/x", "Andere/x"},
     .rule = "not-in:Bilder",
     .roles = "GK"},
    {.name = "OverrideKeepsTheChosenFileAndActsOnTheRest",
     .files = {"Bilder/x", "Andere/x", "Bilder/Sicherung/x"},
     .rule = "first",
     .keep = 2,
     .roles = "GGK"},
    {.name = "OverrideBeatsTheFolderRule",
     .files = {"Bilder/x", "Andere/x"},
     .rule = "in:Bilder",
     .keep = 1,
     .roles = "GK"},
    {.name = "OverrideOfAGoneFileLeavesTheGroup",
     .files = {"Bilder/x", "Andere/gone"},
     .rule = "first",
     .keep = 1,
     .roles = "LL",
     .leftAlone = "die gewählte Datei"},
    {.name = "OverrideOutOfRangeLeavesTheGroup",
     .files = {"Bilder/x", "Andere/x"},
     .rule = "first",
     .keep = 7,
     .roles = "LL",
     .leftAlone = "die gewählte Datei"},
    {.name = "APathListedTwiceIsRefusedTheSecondTime",
     .files = {"Bilder/x", "Andere/x", "Andere/x"},
     .rule = "first",
     .roles = "KGR"},
    {.name = "TheKeptFileListedTwiceStays",
     .files = {"Bilder/x", "Andere/x", "Bilder/x"},
     .rule = "first",
     .roles = "KGS"},
    {.name = "AHardLinkOfTheKeptFileStays",
     .files = {"Bilder/x", "Bilder/Sicherung/hard", "Andere/x"},
     .rule = "first",
     .roles = "KSG"},
    {.name = "AHardLinkOfAFileThatGoesIsRefused",
     .files = {"Andere/x", "Bilder/x", "Bilder/Sicherung/hard"},
     .rule = "first",
     .roles = "KGR"},
    {.name = "ALinkToTheKeptFileStays",
     .files = {"Bilder/x", "Andere/link"},
     .rule = "first",
     .roles = "KS"},
    {.name = "ALinkToAnotherCopyIsRefused",
     .files = {"Andere/x", "Andere/link"},
     .rule = "first",
     .roles = "KR"},
    {.name = "ALinkMayStayWhereTheRuleKeepsIt",
     .files = {"Andere/x", "Andere/link"},
     .rule = "in:Bilder",
     .roles = "GK"},
    {.name = "FolderFifoAndOtherSizeAreRefused",
     .files = {"Bilder/x", "Andere/folder", "Andere/fifo", "Andere/big", "Andere/x"},
     .rule = "first",
     .roles = "KRRRG"},
    {.name = "AKeptFileOfAnotherSizeLeavesAGroupOfUnknownSize",
     .files = {"Andere/big", "Bilder/x", "Andere/x"},
     .rule = "first",
     .roles = "LLL",
     .leftAlone = "hat sich seit dem Bericht geändert"},
    {.name = "AFileOfAnotherSizeIsNotKeptWhereTheSizeIsKnown",
     .files = {"Andere/big", "Bilder/x", "Andere/x"},
     .rule = "first",
     .sizeKnown = true,
     .roles = "RKG"},
    {.name = "NewestSkipsAFileOfAnotherSize",
     .files = {"Bilder/x", "Andere/big", "Andere/x"},
     .rule = "newest",
     .sizeKnown = true,
     .roles = "GRK"},
    {.name = "NoFileLeftLeavesTheGroup",
     .files = {"Andere/gone", "Andere/folder"},
     .rule = "first",
     .roles = "LL",
     .leftAlone = "nicht mehr vorhanden"},
};

class PlanTable : public ::testing::TestWithParam<Case> {};

KeepRule RuleOf(const TempTree& t, const Case& c) {
  std::string text = c.rule;
  const auto colon = text.find(':');
  if (colon != std::string::npos) {
    text = text.substr(0, colon + 1) + t.Path(text.substr(colon + 1));
  }
  std::optional<KeepRule> rule = ParseKeepRule(text);
  EXPECT_TRUE(rule.has_value()) << text;
  for (const char* folder : c.more) {
    rule->folders.push_back(t.Path(folder));
  }
  return *rule;
}

std::string Roles(const PlanGroup& plan) {
  std::string text;
  for (const PlanRole role : plan.roles) {
    text += "KSGRL"[static_cast<int>(role)];
  }
  return text;
}

TEST_P(PlanTable, GivesEveryFileItsRole) {
  const Case& c = GetParam();
  TempTree t;
  PhotoTree(t);
  PlanGroupFiles group;
  group.size = c.sizeKnown ? 5 : -1;
  for (const char* rel : c.files) {
    group.files.push_back(LookAtFile(t.Path(rel)));
  }
  const PlanGroup plan = PlanCleanUp(group, RuleOf(t, c), c.keep);
  EXPECT_EQ(Roles(plan), c.roles);
  EXPECT_EQ(plan.tieBroken, c.tie);
  if (*c.leftAlone == '\0') {
    EXPECT_EQ(plan.leftAlone, "");
    ASSERT_TRUE(plan.kept.has_value());
  } else {
    EXPECT_NE(plan.leftAlone.find(c.leftAlone), std::string::npos) << plan.leftAlone;
    EXPECT_FALSE(plan.kept.has_value());
    EXPECT_TRUE(plan.actions.empty());
  }
  // Never every file: the kept file stays, and what goes frees its size.
  std::int64_t bytes = 0;
  for (const PlanAction& action : plan.actions) {
    EXPECT_NE(action.file, plan.kept.value_or(group.files.size()));
    bytes += action.bytes;
  }
  EXPECT_EQ(plan.bytesFreed, bytes);
  EXPECT_EQ(bytes, static_cast<std::int64_t>(plan.actions.size()) * 5);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlanTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

TEST(Plan, RefusalsSayWhyAsTheGuardWould) {
  TempTree t;
  PhotoTree(t);
  PlanGroupFiles group;
  for (const char* rel : {"Bilder/x", "Andere/gone", "Andere/folder", "Andere/fifo", "Andere/link",
                          "Andere/big", "Andere/x", "Andere/x"}) {
    group.files.push_back(LookAtFile(t.Path(rel)));
  }
  const PlanGroup plan = PlanCleanUp(group, *ParseKeepRule("first"));
  ASSERT_EQ(plan.refused.size(), 5U);
  const ActOutcome outcomes[] = {ActOutcome::kDoomedGone, ActOutcome::kDoomedNotAFile,
                                 ActOutcome::kDoomedNotAFile, ActOutcome::kFilesDiffer,
                                 ActOutcome::kDone};
  const std::size_t files[] = {1, 2, 3, 5, 7};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(plan.refused[i].file, files[i]);
    EXPECT_EQ(plan.refused[i].outcome.outcome, outcomes[i]);
    EXPECT_EQ(plan.refused[i].listedTwice, i == 4);
  }
  EXPECT_EQ(PlanRefusalReason(plan.refused[0], Ending::kTrash),
            NotDoneReason(ActOutcome::kDoomedGone, Ending::kTrash));
  EXPECT_NE(PlanRefusalReason(plan.refused[4], Ending::kRemove).find("mehr als einmal"),
            std::string::npos);
  // The link leads to the kept file: another of its names, which stays.
  EXPECT_EQ(plan.roles[4], PlanRole::kStays);
  EXPECT_EQ(plan.roles[6], PlanRole::kGoes);
}

// A report that names one file in two groups: it is never kept in one and acted on in the
// other, and the plan never lists every copy as to go.
TEST(Plan, AFileInTwoGroupsIsPlacedOnce) {
  TempTree t;
  PhotoTree(t);
  const auto groupOf = [&](std::vector<const char*> rels) {
    PlanGroupFiles group;
    for (const char* rel : rels) {
      group.files.push_back(LookAtFile(t.Path(rel)));
    }
    return group;
  };
  struct Report {
    std::vector<std::vector<const char*>> groups;
    const char* rule;
    std::vector<const char*> roles;
  };
  const Report reports[] = {
      // The same class twice, the other way round.
      {{{"Bilder/x", "Andere/x"}, {"Andere/x", "Bilder/x"}}, "first", {"KG", "RK"}},
      // A file that goes in the first is no file to keep in the second.
      {{{"Bilder/x", "Andere/x"}, {"Andere/x", "Andere/y"}}, "first", {"KG", "RK"}},
      // A file kept in the first never goes in the second.
      {{{"Andere/x", "Andere/y"}, {"Bilder/x", "Andere/x"}}, "first", {"KG", "KR"}},
      // A file that stays by the rule in one stays in the other too.
      {{{"Bilder/x", "Andere/x"}, {"Andere/y", "Bilder/x"}}, "in:Bilder", {"KG", "GK"}},
      // Every copy named in a class of its own again: the second class has nothing to keep.
      {{{"Bilder/x", "Andere/x"}, {"Andere/x"}}, "first", {"KG", "L"}},
  };
  for (const Report& report : reports) {
    std::vector<PlanGroupFiles> groups;
    for (const auto& rels : report.groups) {
      groups.push_back(groupOf(rels));
    }
    Case c{.name = "", .files = {}, .rule = report.rule};
    const std::vector<PlanGroup> plan = PlanCleanUp(groups, RuleOf(t, c));
    ASSERT_EQ(plan.size(), report.roles.size());
    for (std::size_t g = 0; g < plan.size(); ++g) {
      EXPECT_EQ(Roles(plan[g]), report.roles[g]) << report.rule << ", group " << g;
    }
    // Across the report, every file that goes leaves a kept copy of its content behind.
    std::vector<FileId> kept;
    for (std::size_t g = 0; g < plan.size(); ++g) {
      if (plan[g].kept) {
        kept.push_back(groups[g].files[*plan[g].kept].id);
      }
    }
    for (std::size_t g = 0; g < plan.size(); ++g) {
      for (const PlanAction& action : plan[g].actions) {
        for (const FileId& id : kept) {
          EXPECT_FALSE(id == groups[g].files[action.file].id) << "a kept file goes";
        }
      }
    }
  }
}

TEST(Plan, TotalsAddUpTheGroups) {
  TempTree t;
  PhotoTree(t);
  std::vector<PlanGroupFiles> groups(3);
  for (const char* rel : {"Bilder/x", "Andere/x", "Andere/y"}) {
    groups[0].files.push_back(LookAtFile(t.Path(rel)));
  }
  for (const char* rel : {"Andere/gone", "Sicherung2/x"}) {
    groups[1].files.push_back(LookAtFile(t.Path(rel)));
  }
  for (const char* rel : {"Bilder/Sicherung/x", "Andere/big"}) {
    groups[2].files.push_back(LookAtFile(t.Path(rel)));
  }
  const PlanTotals totals = TotalsOf(PlanCleanUp(groups, *ParseKeepRule("first")));
  EXPECT_EQ(totals.groups, 1);
  EXPECT_EQ(totals.files, 2);
  EXPECT_EQ(totals.bytes, 10);
  EXPECT_EQ(totals.refused, 1);
  EXPECT_EQ(totals.leftAlone, 1);
}

// The window's classes plan as a report's do: the catalogue's sizes and paths, the times now.
TEST(Plan, ASearchsClassIsLookedAtNow) {
  TempTree t;
  PhotoTree(t);
  FileCatalogue catalogue;
  for (const char* rel : {"Bilder/Sicherung/x", "Andere/x", "Bilder/x"}) {
    testing::AddAsWalked(catalogue, t.Path(rel));
  }
  const PlanGroupFiles group = LookAtClass(catalogue, {0, 1, 2});
  EXPECT_EQ(group.size, 5);
  ASSERT_EQ(group.files.size(), 3U);
  EXPECT_EQ(group.files[1].path, t.Path("Andere/x"));
  EXPECT_EQ(group.files[1].mtime.tv_sec, 2000);
  const PlanGroup plan = PlanCleanUp(group, *ParseKeepRule("not-in:" + t.Path("Bilder/Sicherung")));
  EXPECT_EQ(Roles(plan), "GKS");
  EXPECT_EQ(plan.bytesFreed, 5);
}

TEST(Plan, ParsesTheRules) {
  EXPECT_EQ(ParseKeepRule("not-in:/a/b/../c/")->folders, std::vector<std::string>{"/a/c"});
  EXPECT_EQ(ParseKeepRule("not-in:/a")->kind, KeepRule::Kind::kNotIn);
  EXPECT_EQ(ParseKeepRule("in:/")->folders, std::vector<std::string>{"/"});
  for (const char* wrong : {"not-in:", "in:", "last", "notin:/a", ""}) {
    EXPECT_FALSE(ParseKeepRule(wrong).has_value()) << wrong;
  }
}

}  // namespace
}  // namespace quorvane
