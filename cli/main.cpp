// SPDX-License-Identifier: GPL-3.0-or-later
// quorvane-find: the duplicate search without a window. Walks one or more folders as one tree,
// pairs the files of identical content and prints the pairs or the classes of identical files;
// it never deletes or changes anything.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "command_line.h"
#include "error_texts.h"
#include "pair_output.h"
#include "program_paths.h"
#include "progress_line.h"
#include "search.h"
#include "search_notices.h"
#include "search_report.h"
#include "stop_signals.h"

namespace quorvane {
namespace {

constexpr char kProgram[] = "quorvane-find";
constexpr int kExitOk = 0;
constexpr int kExitOutputFailed = 1;
// kExitUsage (command_line.h) also for a folder that cannot be listed.
constexpr int kExitOutOfMemory = 3;

constexpr char kOutOfMemory[] = "zu wenig Arbeitsspeicher, die Suche wurde abgebrochen";

constexpr char kUsage[] = "Aufruf: quorvane-find [OPTIONEN] ORDNER...   (mehr mit --help)\n";

constexpr char kHelp[] =
    "Aufruf: quorvane-find [OPTIONEN] [--] ORDNER...\n"
    "        quorvane-find --help | --version\n"
    "\n"
    "Sucht in jedem ORDNER und allen Ordnern darunter Dateien gleichen Inhalts und schreibt\n"
    "jedes Paar als eine Zeile: den vollständigen Pfad der einen Datei, ein Tabulatorzeichen,\n"
    "den vollständigen Pfad der anderen. Ein Paar sind zwei verschiedene Dateien (nicht zwei\n"
    "Namen derselben Datei, auch nicht eine Datei und ihre Ansicht durch ein Overlay oder einen\n"
    "FUSE-Spiegel) gleicher, positiver Größe, die Byte für Byte übereinstimmen. Die Paare\n"
    "stehen in der Reihenfolge, in der die Suche die Dateien fand. Mehrere ORDNER werden wie\n"
    "ein Baum durchsucht: ein ORDNER in einem anderen nur einmal, und eine Datei ist eine\n"
    "Datei, wie viele Pfade auch zu ihr führen. Verknüpfungen auf Ordner werden durchsucht,\n"
    "jeder so erreichte Ordner aber nur einmal, und Verknüpfungen zurück auf einen umgebenden\n"
    "Ordner nicht. Ordner auf Dateisystemen des Kernels (proc, sysfs, devtmpfs und ähnliche)\n"
    "werden nicht durchsucht, Dateien dort nie gelesen.\n"
    "Es wird nichts gelöscht und nichts verändert. Blieben Ordner oder Dateien aus einem\n"
    "unerwarteten Grund (keine Berechtigung, verschwunden, Pfad zu lang, nicht lesbar)\n"
    "ausgelassen, sagt das am Ende eine Warnung auf der Standardfehlerausgabe.\n"
    "\n"
    "In den Pfaden steht ein Backslash als \\\\, ein Tabulator als \\t, ein Zeilenumbruch als\n"
    "\\n und jedes andere Steuerzeichen und jedes Byte, das nicht zu gültigem UTF-8 gehört, als\n"
    "\\x mit zwei Hexadezimalziffern in Kleinbuchstaben, etwa \\x0d; alle anderen Zeichen\n"
    "stehen, wie sie sind. Ein relativer ORDNER gilt ab dem Arbeitsordner.\n"
    "\n"
    "Optionen:\n"
    "  --format pairs|groups|json\n"
    "           pairs (ohne die Option): die Paare wie oben. groups: jede Gruppe gleicher\n"
    "           Dateien als ihre Pfade, einer je Zeile, nach jeder Gruppe eine leere Zeile\n"
    "           (die Eingabe von quorvane-rm --groups). json: je Gruppe eine Zeile\n"
    "           {\"size\": BYTES, \"files\": [\"PFAD\", ...]}, jeder PFAD in der Schreibweise\n"
    "           oben als JSON-Zeichenkette (auch das liest quorvane-rm --groups). Jede\n"
    "           Datei steht einmal in ihrer Gruppe, unter dem ersten Pfad, den die Suche fand\n"
    "           und der keine Verknüpfung auf sie ist (gibt es keinen, unter dem ersten); die\n"
    "           Gruppen in der Reihenfolge ihrer ersten Datei, die Dateien in der Reihenfolge\n"
    "           der Suche.\n"
    "  --sort space\n"
    "           Gruppen nach dem Platz, den ihre zusätzlichen Kopien belegen, (Dateien - 1) x\n"
    "           Größe, der größte zuerst; bei gleichem Platz in der Reihenfolge der Suche. Mit\n"
    "           pairs stehen die Paare dann Gruppe für Gruppe.\n"
    "  --min-size GRÖSSE, --max-size GRÖSSE\n"
    "           nur Dateien mit mindestens bzw. höchstens GRÖSSE Bytes werden verglichen;\n"
    "           K, M, G, T hinter der Zahl stehen für 1024, 1024², 1024³, 1024⁴ (1K, 10M).\n"
    "  --exclude MUSTER\n"
    "           lässt aus, was zum Shell-Muster MUSTER passt (mehrmals möglich). Ohne \"/\" gilt\n"
    "           es für den Namen jeder Datei und jedes Ordners, etwa .git oder '*.tmp'; ein\n"
    "           passender Ordner wird nicht betreten. Mit \"/\" gilt es für den Pfad unterhalb\n"
    "           des ORDNERS, etwa 'build/*' (\"*\" passt dann auf kein \"/\"). Ein \"/\" am Ende\n"
    "           zählt nicht: .git/ lässt aus, was .git auslässt. Mit --exclude folgt die\n"
    "           Suche keiner Verknüpfung, deren Ziel im ORDNER liegt (dort findet sie es\n"
    "           unter seinem eigenen Pfad), und einer nach draußen nur, wenn kein Teil des\n"
    "           echten Pfads ihres Ziels zu einem Muster ohne \"/\" passt.\n"
    "  --stats  schreibt am Ende auf die Standardfehlerausgabe je eine Zeile \"Name: Wert\"\n"
    "           (Namen englisch, für Skripte): Dateien (files), Ordner (folders), Größen,\n"
    "           die zwei oder mehr Dateien teilen (size groups), Paare (pairs), Gruppen\n"
    "           gleicher Dateien (classes), der Platz der zusätzlichen Kopien (bytes\n"
    "           reclaimable), zum Vergleich gelesene Bytes (bytes read), ausgelassene Ordner\n"
    "           nach Grund (folders no permission, vanished, path too long, kernel file\n"
    "           system, link already walked, link loop, other error), nicht lesbare Dateien\n"
    "           (files unreadable), während der Suche verschwundene oder veränderte Dateien\n"
    "           (files changed), Dauer der Ordnersuche (walk time) und des Vergleichs\n"
    "           (pairing time) in Sekunden.\n"
    "  --quiet  keine Fortschrittszeile. Sonst steht, wenn die Standardfehlerausgabe ein\n"
    "           Terminal ist, während der Suche dort eine Zeile mit dem Fortschritt.\n"
    "  --help   zeigt diese Hilfe.\n"
    "  --version\n"
    "           schreibt Namen und Version des Programms.\n"
    "  --       beendet die Optionen, für einen ORDNER, der mit - beginnt.\n"
    "\n"
    "Rückgabewert: 0 wenn die Suche durchlief (auch ohne Paare), 1 wenn die Ausgabe nicht\n"
    "geschrieben werden konnte, 2 bei falschem Aufruf, wenn ein ORDNER nicht gelesen oder nicht\n"
    "betreten werden kann, auf einem Dateisystem des Kernels liegt, oder wenn er relativ ist\n"
    "und der Arbeitsordner nicht bestimmt werden kann, 3 wenn der Arbeitsspeicher für die\n"
    "Suche nicht reichte. Strg+C (SIGINT) und SIGTERM brechen die Suche ab, während der Ausgabe\n"
    "nach einer ganzen Zeile (groups, json: nach einer ganzen Gruppe); danach wird nichts mehr\n"
    "geschrieben, und der Rückgabewert ist 130 bzw. 143.\n";

enum class Format { kPairs, kGroups, kJson };

struct Options {
  bool stats = false;
  bool quiet = false;
  Format format = Format::kPairs;
  bool sortBySpace = false;
  WalkFilter filter;
  std::vector<std::string_view> folders;
};

// "123", "1K", "10M", ...: bytes, with K, M, G or T for powers of 1024; nullopt for anything
// else or a number past the largest size.
std::optional<std::int64_t> ParseSize(std::string_view text) {
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
    ++digits;
  }
  if (digits == 0 || text.size() > digits + 1) {
    return std::nullopt;
  }
  int shift = 0;
  if (text.size() == digits + 1) {
    const std::string_view units = "KMGT";
    const auto unit = units.find(static_cast<char>(std::toupper(text.back())));
    if (unit == std::string_view::npos) {
      return std::nullopt;
    }
    shift = 10 * static_cast<int>(unit + 1);
  }
  std::int64_t value = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    if (value > (INT64_MAX - 9) / 10) {
      return std::nullopt;
    }
    value = value * 10 + (text[i] - '0');
  }
  if (value > (INT64_MAX >> shift)) {
    return std::nullopt;
  }
  return value << shift;
}

// 0 and the options, or the exit code of wrong usage, --help or --version.
std::optional<int> ParseOptions(int argc, char** argv, Options& options) {
  bool optionsEnded = false;
  const auto usage = [](std::string_view message, std::string_view detail = {}) {
    return Usage(kProgram, kUsage, message, detail);
  };
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (optionsEnded || arg.size() < 2 || arg.front() != '-') {
      options.folders.push_back(arg);
      continue;
    }
    if (const std::optional<int> answered = AnswerHelpOrVersion(kProgram, kHelp, arg)) {
      return *answered;
    }
    if (arg == "--stats") {
      options.stats = true;
      continue;
    }
    if (arg == "--quiet") {
      options.quiet = true;
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // The options with a value, as "--name value" or "--name=value".
    std::string_view value;
    const auto equals = arg.find('=');
    if (equals != std::string_view::npos) {
      value = arg.substr(equals + 1);
      arg = arg.substr(0, equals);
    }
    if (arg != "--format" && arg != "--sort" && arg != "--min-size" && arg != "--max-size" &&
        arg != "--exclude") {
      return usage("unbekannte Option", argv[i]);
    }
    if (equals == std::string_view::npos) {
      if (i + 1 == argc) {
        return usage("ein Wert fehlt nach", arg);
      }
      value = argv[++i];
    }
    if (arg == "--format") {
      if (value == "pairs") {
        options.format = Format::kPairs;
      } else if (value == "groups") {
        options.format = Format::kGroups;
      } else if (value == "json") {
        options.format = Format::kJson;
      } else {
        return usage("--format kennt pairs, groups und json, nicht", value);
      }
    } else if (arg == "--sort") {
      if (value != "space") {
        return usage("--sort kennt nur space, nicht", value);
      }
      options.sortBySpace = true;
    } else if (arg == "--exclude") {
      if (value.empty()) {
        return usage("leeres MUSTER nach --exclude");
      }
      // No path the walk matches ends in "/": a trailing one (.git/, build/) would make the
      // pattern leave out nothing at all, so it is dropped, and .git/ leaves out what .git does.
      while (value.size() > 1 && value.back() == '/') {
        value.remove_suffix(1);
      }
      auto& patterns =
          value.find('/') == std::string_view::npos ? options.filter.names : options.filter.paths;
      patterns.emplace_back(value);
    } else {
      const std::optional<std::int64_t> size = ParseSize(value);
      if (!size) {
        return usage("keine GRÖSSE (Bytes, auch mit K, M, G oder T)", value);
      }
      (arg == "--min-size" ? options.filter.minSize : options.filter.maxSize) = *size;
    }
  }
  if (options.folders.empty()) {
    return usage("kein ORDNER angegeben");
  }
  return std::nullopt;
}

// The files of each class, each class once, in the order in which they are written: the order
// of their first files, or by the space of their extra copies, largest first.
class ClassOrder {
 public:
  ClassOrder(const FileCatalogue& catalogue, const PairList& pairs, bool bySpace)
      : catalogue_(catalogue), pairs_(pairs) {
    if (!bySpace) {
      return;
    }
    // One entry per class, not per file or pair: the classes must be known before the first
    // is written.
    pairs.ForEachClass([&](std::uint32_t start) {
      sorted_.emplace_back(Space(start), start);
      return true;
    });
    std::stable_sort(sorted_.begin(), sorted_.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    bySpace_ = true;
  }

  // Calls visit(start) for each class in order (PairList's name of the class), until visit
  // returns false.
  template <typename Visit>
  void ForEachClass(Visit&& visit) {
    if (!bySpace_) {
      pairs_.ForEachClass(visit);
      return;
    }
    for (const auto& entry : sorted_) {
      if (!visit(entry.second)) {
        return;
      }
    }
  }

  // Calls visit(files) for each class in order, until visit returns false. A file of several
  // names is given by a name that is not a link to it, where it has one: what is done to a link
  // is done to the link, so that a report acted on must name the file itself.
  template <typename Visit>
  void ForEach(Visit&& visit) {
    const auto notALink = [this](std::int32_t pos) {
      struct stat status {};
      return ::lstat(FullPath(catalogue_[pos]).c_str(), &status) == 0 && !S_ISLNK(status.st_mode);
    };
    if (bySpace_) {
      for (const auto& [space, start] : sorted_) {
        pairs_.FilesOfClass(start, files_, notALink);
        if (!visit(files_)) {
          return;
        }
      }
      return;
    }
    pairs_.ForEachClass([&](std::uint32_t start) {
      pairs_.FilesOfClass(start, files_, notALink);
      return visit(files_);
    });
  }

  // (files - 1) x size for the files of one class.
  std::int64_t Space(std::uint32_t start) {
    pairs_.FilesOfClass(start, files_);
    return files_.size() < 2
               ? 0
               : static_cast<std::int64_t>(files_.size() - 1) * catalogue_[files_.front()].size;
  }

 private:
  const FileCatalogue& catalogue_;
  const PairList& pairs_;
  bool bySpace_ = false;
  std::vector<std::pair<std::int64_t, std::uint32_t>> sorted_;
  std::vector<std::int32_t> files_;
};

int Run(int argc, char** argv) {
  Options options;
  if (const std::optional<int> ended = ParseOptions(argc, argv, options)) {
    return *ended;
  }
  std::vector<std::string> given;
  for (const std::string_view folderArg : options.folders) {
    std::optional<std::string> resolved = FromWorkingFolder(folderArg);
    if (!resolved) {
      Complain(kProgram,
               "Arbeitsordner nicht bestimmbar, ein relativer ORDNER ist daher nicht möglich",
               folderArg);
      return kExitUsage;
    }
    given.push_back(std::move(*resolved));
  }
  ScanProgress progress;  // the search's counters and stage, and the stop by a signal
  StopSignals stop(progress);
  ProgressLine line(progress, WantProgressLine(options.quiet));
  SearchLimits limits;
  limits.filter = options.filter;
  const SearchResult search = Search(given, progress, limits);
  line.Stop();  // before any message, which would otherwise land in the middle of the line
  if (search.cancelled()) {
    stop.EndBySignal();
  }
  switch (OutcomeOf(search)) {
    case SearchOutcome::kOutOfMemory:
      Complain(kProgram, kOutOfMemory);
      return kExitOutOfMemory;
    case SearchOutcome::kCatalogueFull:
      // Positions are 32-bit: the search went on with the files that fit, and says so.
      Complain(kProgram,
               "Warnung: mehr Dateien gefunden, als eine Suche fassen kann; durchsucht werden "
               "die ersten " +
                   std::to_string(search.catalogue.size()));
      break;
    case SearchOutcome::kFolderNotSearched:
      Complain(kProgram, FolderNotSearchedReason(search), given[search.failedFolder]);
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
    Complain(kProgram, "Ausgabe fehlgeschlagen", ErrorText(errno));
  }

  if (const std::string warning = LeftOutWarning(search); !warning.empty()) {
    Complain(kProgram, warning);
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
    quorvane::Complain(quorvane::kProgram, quorvane::kOutOfMemory);
    return quorvane::kExitOutOfMemory;
  }
}
