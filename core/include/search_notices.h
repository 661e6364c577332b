// SPDX-License-Identifier: GPL-3.0-or-later
// What a search tells its user, in the one German wording of the window and quorvane-find: how
// it ended, why a start folder could not be searched, and what it left out, by cause, with the
// paths. UTF-8 texts; paths in them are escaped as quorvane-find writes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "file_catalogue.h"
#include "pair_list.h"
#include "scan_progress.h"
#include "search.h"

namespace quorvane {

// How a search ended.
enum class SearchOutcome {
  kComplete,           // every start folder walked and paired; leftOut says what was left out
  kCatalogueFull,      // more files than a catalogue holds: the first of them, paired
  kFolderNotSearched,  // a start folder could not be walked (FolderNotSearchedReason); no pairs
  kOutOfMemory,        // memory ran out: no files, or files but no pairs
  kCancelled,          // a stop was asked for
};
SearchOutcome OutcomeOf(const SearchResult& result);

// Why the start folder result.folders[failedFolder] could not be searched, after
// kFolderNotSearched: "Ordner kann nicht gelesen werden (Keine Berechtigung)", "Ordner wird
// nicht durchsucht (Dateisystem des Kernels wie proc oder sysfs)".
std::string FolderNotSearchedReason(const SearchResult& result);

// Whether a cause is told in the warning after a search: a cause a user may not expect (LeftOut
// in scan_progress.h). Folders on kernel file systems, and folders reached twice or through a
// link back up, are left out by design and counted only.
bool IsUnexpected(LeftOutCause cause);

// One cause with its count, as part of a sentence: "2 Ordner ohne Berechtigung", "1 Datei
// nicht lesbar", "3 Ordner auf einem Dateisystem des Kernels".
std::string LeftOutPart(LeftOutCause cause, std::int64_t count);

// The unexpected causes of leftOut with their counts, joined by ", "; empty when there are
// none: "1 Ordner ohne Berechtigung, 2 Ordner mit zu langem Pfad, 1 Datei nicht lesbar".
std::string LeftOutSummary(const std::vector<LeftOutOfSearch>& leftOut);
// The same from the counters of a search still running (for a progress display).
std::string LeftOutSummary(const LeftOut& counts);

// Every cause of leftOut with its count, a colon and its paths, one per line, each cause after
// an empty line; the paths not kept are told as "… und 1.234 weitere".
std::string LeftOutDetails(const std::vector<LeftOutOfSearch>& leftOut);

// The figures a user looks for after a search and after each action.
struct PairFigures {
  std::int64_t files = 0;
  std::int64_t pairs = 0;
  std::int64_t classes = 0;      // classes of identical files
  std::int64_t reclaimable = 0;  // over the classes, (files - 1) x size: the extra copies
};
PairFigures FiguresOf(const FileCatalogue& catalogue, const PairList& pairs);
// "12 Dateien, 3 Paare gleichen Inhalts; die zusätzlichen Kopien belegen 1,5 KiB."
std::string FiguresText(const PairFigures& figures);

}  // namespace quorvane
