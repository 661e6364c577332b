// SPDX-License-Identifier: GPL-3.0-or-later
// The German texts of a search's outcome and of what it left out.
#include "search_notices.h"

#include <cerrno>

#include "error_texts.h"
#include "escaped_text.h"
#include "folder_walk.h"
#include "german_counts.h"
#include "reported_classes.h"

namespace quorvane {

// Classifies how a search ended and puts its outcome, omissions and figures into German.
// LeftOutPart words one cause with its count; both summaries join such parts with commas, while
// the details put the kept paths beneath them. FiguresOf gathers the totals that FiguresText turns
// into a sentence. The outcome checks run from the most specific to the general, so cancellation
// wins over any error recorded beside it.
SearchOutcome OutcomeOf(const SearchResult& result) {
  if (result.cancelled()) {
    return SearchOutcome::kCancelled;
  }
  // Either stage may have run out of memory, so this can apply although the walk itself succeeded.
  if (result.walkOutcome == ENOMEM || result.pairingOutcome == ENOMEM) {
    return SearchOutcome::kOutOfMemory;
  }
  // Has to precede the next test, which would take this nonzero value for a folder that wasn't
  // searched.
  if (result.walkOutcome == CatalogueFull) {
    return SearchOutcome::kCatalogueFull;
  }
  if (result.walkOutcome != 0) {
    return SearchOutcome::kFolderNotSearched;
  }
  return SearchOutcome::kComplete;
}

// Words a walk that failed at its first folder, with ErrorText giving the reason: EACCES yields
// "Ordner kann nicht gelesen werden (Keine Berechtigung)". A kernel file system is skipped by
// choice, hence the other opening.
std::string FolderNotSearchedReason(const SearchResult& result) {
  const char* what = result.walkOutcome == KernelFileSystemFolder
                         ? "Ordner wird nicht durchsucht ("
                         : "Ordner kann nicht gelesen werden (";
  return what + ErrorText(result.walkOutcome) + ")";
}

// False for folders the walk passes over by its own rules. A cause not listed here counts as
// unexpected and so shows up in the summary.
bool IsUnexpected(LeftOutCause cause) {
  switch (cause) {
    case LeftOutCause::kFolderKernelFileSystem:
    case LeftOutCause::kFolderLinkAlreadyWalked:
    case LeftOutCause::kFolderLinkLoop:
      return false;
    default:
      return true;
  }
}

std::string LeftOutPart(LeftOutCause cause, std::int64_t count) {
  // "Ordner" is the same in singular and plural, so the grouped number is enough; "Datei" needs
  // CountOf to choose the form. 1200 gives "1.200 Ordner ".
  const std::string folders = GroupedCount(count) + " Ordner ";
  const std::string files = CountOf(count, "Datei", "Dateien") + " ";
  switch (cause) {
    case LeftOutCause::kFolderNoPermission:
      return folders + "ohne Berechtigung";
    case LeftOutCause::kFolderVanished:
      return folders + "während der Suche verschwunden";
    case LeftOutCause::kFolderPathTooLong:
      return folders + "mit zu langem Pfad";
    case LeftOutCause::kFolderKernelFileSystem:
      return folders + "auf einem Dateisystem des Kernels";
    case LeftOutCause::kFolderLinkAlreadyWalked:
      return folders + "über eine Verknüpfung schon durchsucht";
    case LeftOutCause::kFolderLinkLoop:
      return folders + "über eine Verknüpfung zurück nach oben";
    case LeftOutCause::kFolderOtherError:
      return folders + "mit anderem Fehler";
    case LeftOutCause::kFileUnreadable:
      return files + "nicht lesbar";
    case LeftOutCause::kFileChanged:
      return files + "während der Suche verschwunden oder verändert";
  }
  // Reached only by a value that no case names.
  return {};
}

namespace {

// The empty text marks the first part, so no comma leads the list.
void Join(std::string& text, const std::string& part) {
  text += text.empty() ? "" : ", ";
  text += part;
}

}  // namespace

// Keeps the order of leftOut and returns an empty string when nothing unexpected was left out.
std::string LeftOutSummary(const std::vector<LeftOutOfSearch>& leftOut) {
  std::string text;
  for (const LeftOutOfSearch& entry : leftOut) {
    if (IsUnexpected(entry.cause) && entry.count > 0) {
      Join(text, LeftOutPart(entry.cause, entry.count));
    }
  }
  return text;
}

std::string LeftOutSummary(const LeftOut& counts) {
  // Holds just the causes for which IsUnexpected is true, so this overload needs no filter; the
  // two must be kept in step. The order of the rows is the order in the text.
  const std::pair<LeftOutCause, std::int64_t> parts[] = {
      {LeftOutCause::kFolderNoPermission, counts.foldersNoPermission},
      {LeftOutCause::kFolderVanished, counts.foldersVanished},
      {LeftOutCause::kFolderPathTooLong, counts.foldersPathTooLong},
      {LeftOutCause::kFolderOtherError, counts.foldersOtherError},
      {LeftOutCause::kFileUnreadable, counts.filesUnreadable},
      {LeftOutCause::kFileChanged, counts.filesChanged},
  };
  std::string text;
  for (const auto& [cause, count] : parts) {
    if (count > 0) {
      Join(text, LeftOutPart(cause, count));
    }
  }
  return text;
}

// Unlike the summaries, this also lists the expected causes.
std::string LeftOutDetails(const std::vector<LeftOutOfSearch>& leftOut) {
  std::string text;
  for (const LeftOutOfSearch& entry : leftOut) {
    if (entry.count <= 0) {
      continue;
    }
    // Each block ends with a line break, so one more leaves a blank line between blocks.
    text += text.empty() ? "" : "\n";
    text += LeftOutPart(entry.cause, entry.count);
    text += ":\n";
    for (const std::string& path : entry.paths) {
      // Escaping keeps a path containing a line break on one line.
      AppendEscaped(text, path);
      text += '\n';
    }
    const auto kept = static_cast<std::int64_t>(entry.paths.size());
    // count may exceed the paths kept: 25 folders with 20 paths end in "… und 5 weitere".
    if (entry.count > kept) {
      text += "… und " + GroupedCount(entry.count - kept) + " weitere\n";
    }
  }
  return text;
}

PairFigures FiguresOf(const FileCatalogue& catalogue, const PairList& pairs) {
  PairFigures figures;
  figures.files = catalogue.size();
  figures.pairs = pairs.size();
  std::vector<std::int32_t> files;
  pairs.ForEachClass([&](std::uint32_t start) {
    pairs.FilesOfClass(start, files);
    ++figures.classes;
    // front() on an empty vector is undefined; such a class still counts but adds no bytes.
    if (!files.empty()) {
      // Files of equal content have equal size, so the first one's size stands for the class.
      figures.reclaimable += ExtraCopiesBytes(catalogue.SizeAt(files.front()),
                                              static_cast<std::int64_t>(files.size()));
    }
    return true;
  });
  return figures;
}

// With 3 files, 1 pair and 2048 bytes: "3 Dateien, 1 Paar gleichen Inhalts; die zusätzlichen
// Kopien belegen 2,0 KiB."
std::string FiguresText(const PairFigures& figures) {
  return CountOf(figures.files, "Datei", "Dateien") + ", " +
         CountOf(figures.pairs, "Paar", "Paare") +
         " gleichen Inhalts; die zusätzlichen Kopien belegen " + BytesText(figures.reclaimable) +
         ".";
}

}  // namespace quorvane
