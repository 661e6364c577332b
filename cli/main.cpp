// quorvane-find: the duplicate search without a window. Walks one folder, pairs the files of
// identical content and prints the pairs; it never deletes or changes anything.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "duplicate_pairing.h"
#include "error_texts.h"
#include "file_catalogue.h"
#include "folder_walk.h"
#include "pair_output.h"
#include "program_paths.h"
#include "progress_line.h"
#include "quorvane_version.h"
#include "search_report.h"
#include "stop_signals.h"

namespace quorvane {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitOutputFailed = 1;
constexpr int kExitUsage = 2;  // wrong usage, or a folder that cannot be listed
constexpr int kExitOutOfMemory = 3;

constexpr char kOutOfMemory[] = "zu wenig Arbeitsspeicher, die Suche wurde abgebrochen";

constexpr char kUsage[] = "Aufruf: quorvane-find [--stats] [--quiet] ORDNER   (mehr mit --help)\n";

constexpr char kHelp[] =
    "Aufruf: quorvane-find [--stats] [--quiet] [--] ORDNER\n"
    "        quorvane-find --help | --version\n"
    "\n"
    "Sucht in ORDNER und allen Ordnern darunter Dateien gleichen Inhalts und schreibt jedes\n"
    "Paar als eine Zeile: den vollständigen Pfad der einen Datei, ein Tabulatorzeichen, den\n"
    "vollständigen Pfad der anderen. Ein Paar sind zwei verschiedene Dateien (nicht zwei Namen\n"
    "derselben Datei) gleicher, positiver Größe, die Byte für Byte übereinstimmen. Die Paare\n"
    "stehen in der Reihenfolge, in der die Suche die Dateien fand. Verknüpfungen auf Ordner\n"
    "werden durchsucht, jeder so erreichte Ordner aber nur einmal, und Verknüpfungen zurück\n"
    "auf einen umgebenden Ordner nicht. Ordner auf Dateisystemen des Kernels (proc, sysfs,\n"
    "devtmpfs und ähnliche) werden nicht durchsucht, Dateien dort nie gelesen.\n"
    "Es wird nichts gelöscht und nichts verändert. Blieben Ordner oder Dateien aus einem\n"
    "unerwarteten Grund (keine Berechtigung, verschwunden, Pfad zu lang, nicht lesbar)\n"
    "ausgelassen, sagt das am Ende eine Warnung auf der Standardfehlerausgabe.\n"
    "\n"
    "In den Pfaden steht ein Backslash als \\\\, ein Tabulator als \\t, ein Zeilenumbruch als\n"
    "\\n, jedes andere Steuerzeichen (Bytes unter 0x20, 0x7F, U+0080 bis U+009F) und jedes\n"
    "Byte, das nicht zu gültigem UTF-8 gehört, als \\x mit zwei Hexadezimalziffern in\n"
    "Kleinbuchstaben je Byte, etwa \\x0d oder \\xe4; alle anderen Zeichen stehen, wie sie\n"
    "sind. Ein relativer ORDNER gilt ab dem Arbeitsordner.\n"
    "\n"
    "Optionen:\n"
    "  --stats  schreibt am Ende auf die Standardfehlerausgabe je eine Zeile \"Name: Wert\"\n"
    "           (Namen englisch, für Skripte): Dateien (files), Ordner (folders), Größen,\n"
    "           die zwei oder mehr Dateien teilen (size groups), Paare (pairs), zum\n"
    "           Vergleich gelesene Bytes (bytes read), ausgelassene Ordner nach Grund (folders\n"
    "           no permission, vanished, path too long, kernel file system, link already\n"
    "           walked, link loop, other error), nicht lesbare Dateien (files unreadable),\n"
    "           Dauer der Ordnersuche (walk time) und des Vergleichs (pairing time) in\n"
    "           Sekunden.\n"
    "  --quiet  keine Fortschrittszeile. Sonst steht, wenn die Standardfehlerausgabe ein\n"
    "           Terminal ist, während der Suche dort eine Zeile mit dem Fortschritt.\n"
    "  --help   zeigt diese Hilfe.\n"
    "  --version\n"
    "           schreibt Namen, Version und Lizenz des Programms.\n"
    "  --       beendet die Optionen, für einen ORDNER, der mit - beginnt.\n"
    "\n"
    "Rückgabewert: 0 wenn die Suche durchlief (auch ohne Paare), 1 wenn die Ausgabe nicht\n"
    "geschrieben werden konnte, 2 bei falschem Aufruf, wenn ORDNER nicht gelesen oder nicht\n"
    "betreten werden kann, auf einem Dateisystem des Kernels liegt, oder wenn er relativ ist\n"
    "und der Arbeitsordner nicht bestimmt werden kann, 3 wenn der Arbeitsspeicher für die\n"
    "Suche nicht reichte. Strg+C (SIGINT) und SIGTERM brechen die Suche ab, während der Ausgabe\n"
    "nach einer ganzen Zeile; danach wird nichts mehr geschrieben, und der Rückgabewert ist 130\n"
    "bzw. 143.\n";

void Complain(std::string_view message, std::string_view detail = {}) {
  std::string line = "quorvane-find: ";
  line.append(message);
  if (!detail.empty()) {
    line += ": ";
    AppendEscaped(line, detail);
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int Run(int argc, char** argv) {
  bool stats = false;
  bool quiet = false;
  bool optionsEnded = false;
  const char* folderArg = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!optionsEnded && arg == "--help") {
      std::fputs(kHelp, stdout);
      return std::fflush(stdout) == 0 ? kExitOk : kExitOutputFailed;
    }
    if (!optionsEnded && arg == "--version") {
      std::printf("quorvane-find (%s) %s\n%s", kPackageName, kPackageVersion, kLicenceNotice);
      return std::fflush(stdout) == 0 ? kExitOk : kExitOutputFailed;
    }
    if (!optionsEnded && arg == "--stats") {
      stats = true;
    } else if (!optionsEnded && arg == "--quiet") {
      quiet = true;
    } else if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && arg.size() > 1 && arg.front() == '-') {
      Complain("unbekannte Option", arg);
      std::fputs(kUsage, stderr);
      return kExitUsage;
    } else if (folderArg != nullptr) {
      Complain("nur ein ORDNER ist möglich, zu viel", arg);
      std::fputs(kUsage, stderr);
      return kExitUsage;
    } else {
      folderArg = argv[i];
    }
  }
  if (folderArg == nullptr) {
    Complain("kein ORDNER angegeben");
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }

  const std::optional<std::string> resolved = FromWorkingFolder(folderArg);
  if (!resolved) {
    Complain("Arbeitsordner nicht bestimmbar, ein relativer ORDNER ist daher nicht möglich",
             folderArg);
    return kExitUsage;
  }
  const std::string& folder = *resolved;
  FileCatalogue catalogue;
  ScanProgress progress;  // the walk's and the pairing's counters, and the stop by a signal
  StopSignals stop(progress);
  ProgressLine line(progress, WantProgressLine(quiet));
  SearchFigures figures;
  const auto walkStart = std::chrono::steady_clock::now();
  const int walked = ScanFolder(catalogue, folder, "*.*", 0, &progress);
  if (walked != 0) {
    line.Stop();  // before any message, which would otherwise land in the middle of the line
  }
  if (walked == Cancelled) {
    stop.EndBySignal();
  }
  if (walked == ENOMEM) {
    Complain(kOutOfMemory);
    return kExitOutOfMemory;
  }
  if (walked == CatalogueFull) {
    // Positions are 32-bit: the search goes on with the files that fit, and says so.
    Complain(
        "Warnung: mehr Dateien gefunden, als eine Suche fassen kann; durchsucht werden die "
        "ersten " +
        std::to_string(catalogue.size()));
  } else if (walked != 0) {
    const char* what = walked == KernelFileSystemFolder ? "Ordner wird nicht durchsucht ("
                                                        : "Ordner kann nicht gelesen werden (";
    Complain(what + ErrorText(walked) + ")", folderArg);
    return kExitUsage;
  }
  figures.walkSeconds = SecondsSince(walkStart);

  PairList pairs;
  line.SetStage(ProgressLine::Stage::Comparing);
  const auto pairingStart = std::chrono::steady_clock::now();
  const int paired = FindDuplicatePairs(catalogue, pairs, &progress);
  line.Stop();
  if (paired == Cancelled) {
    stop.EndBySignal();
  }
  if (paired == ENOMEM) {
    Complain(kOutOfMemory);
    return kExitOutOfMemory;
  }
  stop.OutputStarted();
  figures.pairingSeconds = SecondsSince(pairingStart);

  // The pairs are written as they are read off the classes: however many there are, none is
  // held.
  PairWriter writer(stdout);
  pairs.ForEach([&](Pair pair) {
    writer.Write(catalogue, pair);
    return !writer.failed() && stop.Received() == 0;
  });
  if (stop.Received() != 0) {
    stop.EndBySignal();  // between lines: the lines still buffered are dropped whole
  }
  const bool written = writer.Finish();
  if (stop.Received() != 0) {
    stop.EndBySignal();
  }
  if (!written) {
    Complain("Ausgabe fehlgeschlagen", ErrorText(errno));
  }

  if (const std::string warning = LeftOutWarning(progress); !warning.empty()) {
    Complain(warning);
  }
  if (stats) {
    figures.files = catalogue.size();
    figures.pairs = pairs.size();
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
    quorvane::Complain(quorvane::kOutOfMemory);
    return quorvane::kExitOutOfMemory;
  }
}
