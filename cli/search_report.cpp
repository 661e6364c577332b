// SPDX-License-Identifier: GPL-3.0-or-later
// The report of quorvane-find after a search.
#include "search_report.h"

#include <cstdio>
#include <string_view>

#include "search_notices.h"

namespace quorvane {
namespace {

// Turns the figures of a search into text: a one-line German warning when something was left out,
// and a list with one count per line. Both functions only build strings and leave the printing to
// the caller. The list draws on the caller's SearchFigures and on the atomic counters in
// ScanProgress.
void AddCount(std::string& lines, std::string_view name, std::int64_t value) {
  lines += name;
  lines += ": ";
  lines += std::to_string(value);
  lines += '\n';
}

}  // namespace

std::string LeftOutWarning(const SearchResult& search) {
  const std::string parts = LeftOutSummary(search.leftOut);
  if (parts.empty()) {
    return parts;
  }
  return "Warnung: nicht alles wurde durchsucht: " + parts + " (Einzelheiten mit --stats)";
}

std::string StatsLines(const ScanProgress& progress, const SearchFigures& figures) {
  std::string lines;
  AddCount(lines, "files", figures.files);
  // Each counter is loaded on its own, so the lines fit together only once no search is adding to
  // them any more.
  AddCount(lines, "folders", progress.foldersFound.load());
  AddCount(lines, "size groups", progress.sizeGroups.load());
  AddCount(lines, "pairs", figures.pairs);
  AddCount(lines, "classes", figures.classes);
  AddCount(lines, "bytes reclaimable", figures.reclaimable);
  AddCount(lines, "bytes read", progress.compareRead.load());
  AddCount(lines, "folders no permission", progress.foldersNoPermission.load());
  AddCount(lines, "folders vanished", progress.foldersVanished.load());
  AddCount(lines, "folders path too long", progress.foldersPathTooLong.load());
  AddCount(lines, "folders kernel file system", progress.foldersKernelFileSystem.load());
  AddCount(lines, "folders link already walked", progress.foldersLinkAlreadyWalked.load());
  AddCount(lines, "folders link loop", progress.foldersLinkLoop.load());
  AddCount(lines, "folders other error", progress.foldersOtherError.load());
  AddCount(lines, "files unreadable", progress.filesUnreadable.load());
  AddCount(lines, "files changed", progress.filesChanged.load());
  char times[96];
  // The fixed text takes 31 characters, which leaves 64 for both numbers and one for the
  // terminator; snprintf cuts longer output off instead of writing past the array.
  std::snprintf(times, sizeof times, "walk time: %.3f s\npairing time: %.3f s\n",
                figures.walkSeconds, figures.pairingSeconds);
  lines += times;
  return lines;
}

}  // namespace quorvane
