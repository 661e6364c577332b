// SPDX-License-Identifier: GPL-3.0-or-later
// quorvane-find: the duplicate search without a window. Walks one or more folders as one tree,
// pairs the files of identical content and prints the pairs or the classes of identical files;
// it never deletes or changes anything. This file is the run: the folders resolved, the search,
// its output and what is said on standard error.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "class_order.h"
#include "command_line.h"
#include "error_texts.h"
#include "find_help.h"
#include "find_options.h"
#include "pair_output.h"
#include "program_paths.h"
#include "search.h"
#include "search_notices.h"
#include "search_progress_line.h"
#include "search_report.h"
#include "stop_signals.h"

namespace quorvane {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitOutputFailed = 1;
// kExitUsage (command_line.h) also for a folder that cannot be listed.
constexpr int kExitOutOfMemory = 3;

constexpr char kOutOfMemory[] = "zu wenig Arbeitsspeicher, die Suche wurde abgebrochen";

int Run(int argc, char** argv) {
  FindOptions options;
  if (const std::optional<int> ended = ParseFindOptions(argc, argv, options)) {
    return *ended;
  }
  std::vector<std::string> given;
  for (const std::string_view folderArg : options.folders) {
    std::optional<std::string> resolved = FromWorkingFolder(folderArg);
    if (!resolved) {
      Complain(kFindProgram,
               "Arbeitsordner nicht bestimmbar, ein relativer ORDNER ist daher nicht möglich",
               folderArg);
      return kExitUsage;
    }
    given.push_back(std::move(*resolved));
  }
  ScanProgress progress;  // the search's counters and stage, and the stop by a signal
  StopSignals stop(progress);
  SearchProgressLine line(progress, WantSearchProgressLine(options.quiet));
  SearchLimits limits;
  limits.filter = options.filter;
  const SearchResult search = Search(given, progress, limits);
  line.Stop();  // before any message, which would otherwise land in the middle of the line
  if (search.cancelled()) {
    stop.EndBySignal();
  }
  switch (OutcomeOf(search)) {
    case SearchOutcome::kOutOfMemory:
      Complain(kFindProgram, kOutOfMemory);
      return kExitOutOfMemory;
    case SearchOutcome::kCatalogueFull:
      // Positions are 32-bit: the search went on with the files that fit, and says so.
      Complain(kFindProgram,
               "Warnung: mehr Dateien gefunden, als eine Suche fassen kann; durchsucht werden "
               "die ersten " +
                   std::to_string(search.catalogue.size()));
      break;
    case SearchOutcome::kFolderNotSearched:
      Complain(kFindProgram, FolderNotSearchedReason(search), given[search.failedFolder]);
      return kExitUsage;
    case SearchOutcome::kCancelled:  // ended above by the signal
    case SearchOutcome::kComplete:
      break;
  }
  const FileCatalogue& catalogue = search.catalogue;
  const PairList& pairs = search.pairs;
  SearchFigures figures;
  figures.walkSeconds = search.walkSeconds;
  figures.pairingSeconds = search.pairingSeconds;
  stop.OutputStarted();

  // Pairs and classes are written as they are read off the classes: however many there are,
  // none is held. A stop ends the output between lines (between classes for the class
  // reports): the lines still buffered are dropped whole.
  bool written = false;
  ClassOrder order(catalogue, pairs, options.sortBySpace);
  if (options.format == Format::kPairs) {
    PairWriter writer(stdout);
    const auto write = [&](Pair pair) {
      writer.Write(catalogue, pair);
      return !writer.failed() && stop.Received() == 0;
    };
    if (options.sortBySpace) {
      // Class by class, each class's pairs in their usual order.
      order.ForEachClass([&](std::uint32_t start) {
        bool more = true;
        pairs.ForEachPairOfClass(start, [&](Pair pair) { return more = write(pair); });
        return more;
      });
    } else {
      pairs.ForEach(write);
    }
    if (stop.Received() != 0) {
      stop.EndBySignal();
    }
    written = writer.Finish();
  } else {
    ClassWriter writer(stdout, options.format == Format::kJson);
    order.ForEach([&](const std::vector<std::int32_t>& files) {
      writer.Write(catalogue, files);
      return !writer.failed() && stop.Received() == 0;
    });
    if (stop.Received() != 0) {
      stop.EndBySignal();
    }
    written = writer.Finish();
  }
  if (stop.Received() != 0) {
    stop.EndBySignal();
  }
  if (!written) {
    Complain(kFindProgram, "Ausgabe fehlgeschlagen", ErrorText(errno));
  }

  if (const std::string warning = LeftOutWarning(search); !warning.empty()) {
    Complain(kFindProgram, warning);
  }
  if (options.stats) {
    const PairFigures counted = FiguresOf(catalogue, pairs);
    figures.files = counted.files;
    figures.pairs = counted.pairs;
    figures.classes = counted.classes;
    figures.reclaimable = counted.reclaimable;
    const std::string lines = StatsLines(progress, figures);
    std::fwrite(lines.data(), 1, lines.size(), stderr);
  }
  return written ? kExitOk : kExitOutputFailed;
}

}  // namespace
}  // namespace quorvane

int main(int argc, char** argv) {
  // Memory can run out anywhere on a huge tree; the search then ends with a message, not an
  // abort. Pairs already written stay written.
  try {
    return quorvane::Run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fflush(stdout);
    quorvane::Complain(quorvane::kFindProgram, quorvane::kOutOfMemory);
    return quorvane::kExitOutOfMemory;
  }
}
