// SPDX-License-Identifier: GPL-3.0-or-later
// What a search tells, in the words both front ends use: why a start folder could not be
// searched, and what was left out by cause, with the paths, bounded however much was left out.
#include "search_notices.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "test_tree.h"

namespace quorvane {
namespace {

using testing::AsUnprivilegedText;
using testing::TempTree;

SearchResult SearchOf(const std::string& folder) {
  ScanProgress progress;
  return Search({folder}, progress);
}

// A tree with a folder without permission, an unreadable file with a twin, and a folder whose
// path passes the length limit: each told by cause and by name, in the warning's words and in
// the details.
TEST(SearchNotices, WhatWasLeftOutByCauseAndByName) {
  TempTree tree;
  ASSERT_EQ(::chmod(tree.path().c_str(), 0755), 0);
  tree.File("open/a", "same");
  tree.File("open/b", "same");
  tree.File("open/c", "same");
  tree.File("locked/inner/d", "same");
  const std::string longFolder =
      tree.Folder(std::string(251 - tree.path().size(), 'l'));  // "tree/lll…": 252 bytes
  tree.File(longFolder.substr(tree.path().size() + 1) + "/e", "same");
  tree.Chmod("open/b", 0);
  tree.Chmod("locked", 0);
  const std::optional<std::string> told = AsUnprivilegedText([&] {
    const SearchResult result = SearchOf(tree.path());
    return std::to_string(static_cast<int>(OutcomeOf(result))) + "|" +
           LeftOutSummary(result.leftOut) + "|" + LeftOutDetails(result.leftOut);
  });
  tree.Chmod("locked", 0755);
  ASSERT_TRUE(told.has_value());
  EXPECT_EQ(*told,
            "0|1 Ordner ohne Berechtigung, 1 Ordner mit zu langem Pfad, 1 Datei nicht "
            "lesbar|1 Ordner ohne Berechtigung:\n" +
                tree.Path("locked") + "\n\n1 Ordner mit zu langem Pfad:\n" + longFolder +
                "\n\n1 Datei nicht lesbar:\n" + tree.Path("open/b") + "\n");
}

// A folder that does not exist, one without permission and one on a kernel file system end the
// search, each with the reason quorvane-find gives.
TEST(SearchNotices, WhyAStartFolderCouldNotBeSearched) {
  TempTree tree;
  ASSERT_EQ(::chmod(tree.path().c_str(), 0755), 0);
  tree.File("locked/a", "x");
  tree.Chmod("locked", 0);
  const struct {
    std::string folder;
    const char* reason;
  } cases[] = {
      {tree.Path("missing"),
       "Ordner kann nicht gelesen werden (Datei oder Ordner nicht vorhanden)"},
      {tree.Path("locked"), "Ordner kann nicht gelesen werden (Keine Berechtigung)"},
      {"/proc", "Ordner wird nicht durchsucht (Dateisystem des Kernels wie proc oder sysfs)"},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> told = AsUnprivilegedText([&] {
      const SearchResult result = SearchOf(c.folder);
      return std::string(OutcomeOf(result) == SearchOutcome::kFolderNotSearched ? "" : "ran: ") +
             FolderNotSearchedReason(result);
    });
    ASSERT_TRUE(told.has_value()) << c.folder;
    EXPECT_EQ(*told, c.reason) << c.folder;
  }
  tree.Chmod("locked", 0755);
}

// Of each cause the first paths are kept and the rest counted: a tree of millions of unreadable
// files costs the paths of a few thousand.
TEST(SearchNotices, PathsAreBoundedAndTheRestCounted) {
  ScanProgress progress;
  const std::size_t most = ScanProgress::kMostLeftOutPaths;
  for (std::size_t i = 0; i < most + 5; ++i) {
    progress.KeepLeftOutPath(LeftOutCause::kFileUnreadable, "/f" + std::to_string(i));
  }
  const std::vector<std::string> kept = progress.LeftOutPaths(LeftOutCause::kFileUnreadable);
  ASSERT_EQ(kept.size(), most);
  EXPECT_EQ(kept.back(), "/f" + std::to_string(most - 1));
  EXPECT_TRUE(progress.LeftOutPaths(LeftOutCause::kFileChanged).empty());
  // A pass that counts afresh keeps afresh.
  progress.ForgetLeftOutPaths(LeftOutCause::kFileUnreadable);
  progress.KeepLeftOutPath(LeftOutCause::kFileUnreadable, "/again");
  EXPECT_EQ(progress.LeftOutPaths(LeftOutCause::kFileUnreadable),
            std::vector<std::string>{"/again"});

  const std::vector<LeftOutOfSearch> leftOut = {
      {LeftOutCause::kFolderKernelFileSystem, 1, {"/t/proc"}},
      {LeftOutCause::kFileChanged, 2502, {"/t/a", "/t/b\tc"}},
  };
  // A folder left out by design is in the details, not in the warning.
  EXPECT_EQ(LeftOutSummary(leftOut), "2.502 Dateien während der Suche verschwunden oder verändert");
  EXPECT_EQ(LeftOutDetails(leftOut),
            "1 Ordner auf einem Dateisystem des Kernels:\n/t/proc\n\n"
            "2.502 Dateien während der Suche verschwunden oder verändert:\n/t/a\n/t/b\\tc\n"
            "… und 2.500 weitere\n");
}

// The figures after a search: the files, the pairs, and the space the extra copies take, each
// file counted once however many names it has.
TEST(SearchNotices, FiguresCountEachExtraCopyOnce) {
  TempTree tree;
  tree.File("a", "1234");
  tree.File("b", "1234");
  tree.File("c", "1234");
  tree.File("d", "123456");
  tree.File("e", "123456");
  ASSERT_EQ(::link(tree.Path("a").c_str(), tree.Path("a2").c_str()), 0);  // a second name of a
  tree.File("lone", "x");
  const SearchResult result = SearchOf(tree.path());
  const PairFigures figures = FiguresOf(result.catalogue, result.pairs);
  EXPECT_EQ(figures.files, 7);
  EXPECT_EQ(figures.classes, 2);
  EXPECT_EQ(figures.reclaimable, 2 * 4 + 6);
  EXPECT_EQ(FiguresText(figures), "7 Dateien, " + std::to_string(figures.pairs) +
                                      " Paare gleichen Inhalts; die zusätzlichen Kopien belegen "
                                      "14 Bytes.");
}

}  // namespace
}  // namespace quorvane
