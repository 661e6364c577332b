// quorvane-rm: deletes one file of a pair that quorvane-find printed, under the same check as the
// window's delete button, so that a script can act on the pairs without ever losing the last
// copy. It deletes nothing but DUPLICATE, and only while ORIGINAL holds the same bytes.
#include <signal.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pair_output.h"
#include "program_paths.h"
#include "quorvane_version.h"
#include "safe_delete.h"
#include "scan_progress.h"

namespace quorvane {
namespace {

constexpr int kExitDeleted = 0;
constexpr int kExitRefused = 1;
constexpr int kExitUsage = 2;

constexpr char kUsage[] =
    "Aufruf: quorvane-rm [--escaped] [--] DUPLIKAT ORIGINAL   (mehr mit --help)\n";

constexpr char kHelp[] =
    "Aufruf: quorvane-rm [--escaped] [--] DUPLIKAT ORIGINAL\n"
    "        quorvane-rm --help | --version\n"
    "\n"
    "Löscht DUPLIKAT, aber nur, wenn DUPLIKAT und ORIGINAL in diesem Moment zwei verschiedene\n"
    "gewöhnliche Dateien (nicht zwei Namen derselben Datei) gleicher Größe sind, die Byte für\n"
    "Byte übereinstimmen, und nur die Datei, die so verglichen wurde: dieselbe Prüfung wie beim\n"
    "Löschen im Fenster, die auch hält, wenn ein zweites Programm gleichzeitig löscht. ORIGINAL\n"
    "wird nie verändert. Ist DUPLIKAT eine Verknüpfung, wird nur die Verknüpfung gelöscht.\n"
    "Relative Pfade gelten ab dem Arbeitsordner.\n"
    "\n"
    "Während der Prüfung trägt DUPLIKAT für einen Augenblick den Namen\n"
    ".quorvane-ZEICHEN-NAME im selben Ordner. Endet das Programm genau dann (Absturz,\n"
    "Stromausfall), bleibt die Datei unter diesem Namen erhalten; die nächste Suche findet sie\n"
    "wie jede andere Datei.\n"
    "\n"
    "Optionen:\n"
    "  --escaped  DUPLIKAT und ORIGINAL sind so geschrieben wie in den Zeilen von\n"
    "             quorvane-find (\\\\, \\t, \\n, \\xHH; \\x00 ist\n"
    "             falscher Aufruf, denn kein Pfad enthält ein Nullbyte), zum Beispiel:\n"
    "               quorvane-find ORDNER | while IFS=$'\\t' read -r a b; do\n"
    "                 quorvane-rm --escaped -- \"$b\" \"$a\"\n"
    "               done\n"
    "  --help     zeigt diese Hilfe.\n"
    "  --version  zeigt Version und Lizenz.\n"
    "  --         beendet die Optionen, für einen Pfad, der mit - beginnt.\n"
    "\n"
    "Rückgabewert: 0 wenn DUPLIKAT gelöscht wurde, 1 wenn nicht (der Grund steht auf der\n"
    "Standardfehlerausgabe), 2 bei falschem Aufruf.\n";

void Complain(std::string_view message, std::string_view path = {}, std::string_view reason = {}) {
  std::string line = "quorvane-rm: ";
  line.append(message);
  if (!path.empty()) {
    line += ": ";
    AppendEscaped(line, path);
  }
  if (!reason.empty()) {
    line += ": ";
    line.append(reason);
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

int Usage(std::string_view message, std::string_view detail = {}) {
  Complain(message, detail);
  std::fputs(kUsage, stderr);
  return kExitUsage;
}

// An interruption (Ctrl+C, the end of a session) asks the check to stop. Before the file is
// moved aside it stops and deletes nothing; after, it runs to its end, so that no file is left
// under its aside name by an interruption.
ScanProgress* stopTarget = nullptr;

extern "C" void RequestStopOnSignal(int) {
  if (stopTarget != nullptr) {
    stopTarget->RequestStop();  // a lock-free atomic store
  }
}

void StopOnSignals(ScanProgress& progress) {
  stopTarget = &progress;
  struct sigaction action {};
  action.sa_handler = RequestStopOnSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    ::sigaction(signal, &action, nullptr);
  }
}

int Run(int argc, char** argv) {
  bool escaped = false;
  bool optionsEnded = false;
  std::vector<std::string_view> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!optionsEnded && arg == "--help") {
      std::fputs(kHelp, stdout);
      return std::fflush(stdout) == 0 ? kExitDeleted : kExitRefused;
    }
    if (!optionsEnded && arg == "--version") {
      std::printf("quorvane-rm (%s) %s\n%s", kPackageName, kPackageVersion, kLicenceNotice);
      return std::fflush(stdout) == 0 ? kExitDeleted : kExitRefused;
    }
    if (!optionsEnded && arg == "--escaped") {
      escaped = true;
    } else if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && arg.size() > 1 && arg.front() == '-') {
      return Usage("unbekannte Option", arg);
    } else {
      paths.push_back(arg);
    }
  }
  if (paths.size() != 2) {
    return Usage(paths.size() < 2 ? "DUPLIKAT und ORIGINAL angeben"
                                  : "nur DUPLIKAT und ORIGINAL sind möglich, zu viel",
                 paths.size() < 2 ? std::string_view() : paths[2]);
  }
  std::string texts[2];
  for (std::size_t i = 0; i < 2; ++i) {
    if (!escaped) {
      texts[i] = std::string(paths[i]);
      continue;
    }
    EscapeFault fault{};
    std::optional<std::string> text = Unescaped(paths[i], &fault);
    if (!text) {
      return Usage(EscapeFaultText(fault), paths[i]);
    }
    texts[i] = std::move(*text);
  }
  if (texts[0].empty() || texts[1].empty()) {
    return Usage("leerer Pfad");
  }

  const std::optional<std::string> duplicate = FromWorkingFolder(texts[0]);
  const std::optional<std::string> original = FromWorkingFolder(texts[1]);
  if (!duplicate || !original) {
    Complain("Die Datei wurde nicht gelöscht", texts[0],
             "Der Arbeitsordner kann nicht bestimmt werden.");
    return kExitRefused;
  }
  ScanProgress progress;
  StopOnSignals(progress);
  const int outcome = RemoveDuplicate(*duplicate, *original, &progress);
  if (outcome != Deleted) {
    Complain("Die Datei wurde nicht gelöscht", texts[0], NotDeletedReason(outcome));
    return kExitRefused;
  }
  return kExitDeleted;
}

}  // namespace
}  // namespace quorvane

int main(int argc, char** argv) {
  return quorvane::Run(argc, argv);
}
