// SPDX-License-Identifier: GPL-3.0-or-later
// Acting on a groups report: the arguments, the loop over the classes, the messages, the count
// and the progress line.
#include "group_action.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "error_texts.h"
#include "german_counts.h"
#include "group_report.h"
#include "pair_output.h"
#include "stop_signals.h"

namespace quorvane {
namespace {

struct GroupRequest {
  std::string_view report;  // a path, or "-" for standard input
  std::optional<KeepRule> rule;
  Ending ending = Ending::kRemove;
  bool dryRun = false;
};

// -1 to go on, or the exit code of wrong usage.
int ReadGroupArguments(const PairProgram& program, int argc, char** argv, GroupRequest& request) {
  request.ending = program.ending;
  bool haveReport = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::string_view value;
    const auto equals = arg.find('=');
    const bool withValue = arg.substr(0, 2) == "--" && equals != std::string_view::npos;
    if (withValue) {
      value = arg.substr(equals + 1);
      arg = arg.substr(0, equals);
    }
    if (arg == "--groups" || arg == "--keep") {
      if (!withValue) {
        if (i + 1 == argc) {
          return Usage(program, "ein Wert fehlt nach", arg);
        }
        value = argv[++i];
      }
      if (arg == "--groups") {
        request.report = value;
        haveReport = !value.empty();
      } else {
        request.rule = ParseKeepRule(value);
        if (!request.rule) {
          return Usage(program, "REGEL ist first, newest, oldest, shortest oder in:ORDNER, nicht",
                       value);
        }
      }
      continue;
    }
    if (withValue) {
      return Usage(program, "unbekannte Option", argv[i]);
    }
    if (arg == "--dry-run") {
      request.dryRun = true;
      continue;
    }
    if (!TakeEndingOption(program, arg, request.ending)) {
      return Usage(program,
                   arg.front() == '-' ? "unbekannte Option" : "mit --groups kein weiterer Pfad",
                   arg);
    }
  }
  if (!haveReport) {
    return Usage(program, "--groups DATEI angeben");
  }
  if (!request.rule) {
    return Usage(program, "--keep REGEL angeben");
  }
  return -1;
}

// What the count at the end says was done to the files, and would be done with --dry-run; one
// says whether the count is a single file.
std::string DoneWords(Ending ending, bool dryRun, bool one) {
  switch (ending) {
    case Ending::kRemove:
      return dryRun ? (one ? "würde gelöscht" : "würden gelöscht") : "gelöscht";
    case Ending::kTrash:
      return dryRun ? (one ? "würde in den Papierkorb verschoben"
                           : "würden in den Papierkorb verschoben")
                    : "in den Papierkorb verschoben";
    case Ending::kHardLink:
      return dryRun ? (one ? "würde durch einen harten Link ersetzt"
                           : "würden durch harte Links ersetzt")
                    : (one ? "durch einen harten Link ersetzt" : "durch harte Links ersetzt");
    case Ending::kShare:
      return dryRun ? (one ? "würde den Speicher teilen" : "würden den Speicher teilen")
                    : (one ? "teilt jetzt den Speicher" : "teilen jetzt den Speicher");
  }
  return {};
}

std::string Count(std::size_t n, const char* one, const char* many) {
  return CountOf(static_cast<std::int64_t>(n), one, many);
}

// One line on standard error, on a terminal only, rewritten at most ten times a second and
// erased before any message and at the end.
class ProgressLine {
 public:
  ProgressLine() : enabled_(::isatty(STDERR_FILENO) == 1) {}
  ~ProgressLine() { Erase(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void Draw(std::size_t group, std::size_t groups, std::size_t done) {
    const auto now = std::chrono::steady_clock::now();
    if (!enabled_ || (drawn_ && now - last_ < std::chrono::milliseconds(100))) {
      return;
    }
    last_ = now;
    const std::string text = "\r\x1b[KGruppe " + std::to_string(group) + " von " +
                             std::to_string(groups) + ", " + Count(done, "Datei", "Dateien") +
                             " erledigt";
    std::fwrite(text.data(), 1, text.size(), stderr);
    drawn_ = true;
  }
  void Erase() {
    if (drawn_) {
      std::fputs("\r\x1b[K", stderr);
      drawn_ = false;
    }
  }

 private:
  bool enabled_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point last_;
};

}  // namespace

bool AsksForGroups(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") {
      return false;
    }
    if (arg == "--groups" || arg.substr(0, 9) == "--groups=") {
      return true;
    }
  }
  return false;
}

int RunGroupProgram(const PairProgram& program, int argc, char** argv) {
  GroupRequest request;
  if (const int code = ReadGroupArguments(program, argc, argv, request); code >= 0) {
    return code;
  }
  std::FILE* stream = stdin;
  const std::string reportPath(request.report);
  if (request.report != "-") {
    stream = std::fopen(reportPath.c_str(), "r");
    if (stream == nullptr) {
      Complain(program, "Der Bericht kann nicht geöffnet werden", reportPath, ErrorText(errno));
      return kExitUsage;
    }
  }
  // Read whole before anything is done, so that a report that cannot be read changes nothing.
  const ReportReading reading = ReadGroupReport(stream);
  if (stream != stdin) {
    std::fclose(stream);
  }
  if (!reading.fault.empty()) {
    Complain(program, "Der Bericht ist nicht lesbar, es wurde nichts getan",
             request.report == "-" ? "Standardeingabe" : reportPath, reading.fault);
    return kExitUsage;
  }

  ScanProgress progress;
  StopOnSignals(progress);
  ProgressLine line;
  std::size_t done = 0;
  std::size_t refused = 0;
  std::size_t leftAlone = 0;
  bool stopped = false;
  bool outputFailed = false;
  std::string out;
  for (std::size_t c = 0; c < reading.classes.size() && !stopped; ++c) {
    const ReportClass& files = reading.classes[c];
    line.Draw(c + 1, reading.classes.size(), done);
    const KeepChoice choice = ChooseKept(*request.rule, files);
    if (!choice.leftAlone.empty()) {
      line.Erase();
      Complain(program, "Die Gruppe bleibt, wie sie ist",
               files[choice.kept >= 0 ? static_cast<std::size_t>(choice.kept) : 0],
               choice.leftAlone);
      ++leftAlone;
      continue;
    }
    const std::string& kept = files[static_cast<std::size_t>(choice.kept)];
    struct stat keptStatus {};
    const bool keptThere = ::stat(kept.c_str(), &keptStatus) == 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
      // The kept file is never acted on, under any of its paths in the class: its own text, a
      // hard link, a link to it or a mount of its folder (which the guard would refuse, and a dry
      // run must not list).
      struct stat status {};
      if (choice.untouched[i] || files[i] == kept ||
          (keptThere && ::stat(files[i].c_str(), &status) == 0 &&
           status.st_dev == keptStatus.st_dev && status.st_ino == keptStatus.st_ino)) {
        continue;
      }
      if (progress.ShouldStop()) {
        stopped = true;
        break;
      }
      // A name that is a link is not a copy: deleting or moving it would free nothing and
      // leave the file it leads to. The pair form does what it is told with a link; a report
      // names files, and names a file by a link only where the search found no other name.
      if (::lstat(files[i].c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
        line.Erase();
        Complain(program, Headline(request.ending), files[i],
                 NotDoneReason(ActOutcome::kDoomedIsALink, request.ending));
        ++refused;
        continue;
      }
      if (request.dryRun) {
        out.clear();
        AppendEscaped(out, files[i]);
        out += '\n';
        outputFailed = outputFailed || std::fwrite(out.data(), 1, out.size(), stdout) != out.size();
        ++done;
        continue;
      }
      const ActResult result = ActOnDuplicate(request.ending, files[i], kept, &progress);
      if (result.done()) {
        ++done;
      } else if (result.outcome == ActOutcome::kCancelled) {
        stopped = true;
        break;
      } else {
        line.Erase();
        Complain(program, Headline(request.ending), files[i],
                 NotDoneReason(result, request.ending));
        ++refused;
      }
      line.Draw(c + 1, reading.classes.size(), done);
    }
  }
  line.Erase();
  outputFailed = std::fflush(stdout) != 0 || outputFailed;
  std::string summary = Count(done, "Datei", "Dateien") + " " +
                        DoneWords(request.ending, request.dryRun, done == 1) + ", " +
                        Count(refused, "verweigert", "verweigert") + ", " +
                        Count(leftAlone, "Gruppe", "Gruppen") + " unverändert gelassen";
  if (stopped) {
    summary = "abgebrochen; " + summary;
  }
  Complain(program, summary);
  if (outputFailed) {
    Complain(program, "Ausgabe fehlgeschlagen", {}, ErrorText(errno));
  }
  return refused == 0 && leftAlone == 0 && !stopped && !outputFailed ? kExitDone : kExitRefused;
}

int RunProgram(const PairProgram& program, int argc, char** argv) {
  return AsksForGroups(argc, argv) ? RunGroupProgram(program, argc, argv)
                                   : RunPairProgram(program, argc, argv);
}

std::string ProgramHelp(std::string_view name, std::string_view description,
                        std::string_view endingOption, std::string_view exitCodes) {
  std::string help(description);
  help +=
      "Während der Prüfung trägt DUPLIKAT für einen Augenblick den Namen\n"
      ".quorvane-ZEICHEN-NAME im selben Ordner. Endet das Programm genau dann (Absturz,\n"
      "Stromausfall), bleibt die Datei unter diesem Namen erhalten; die nächste Suche findet sie\n"
      "wie jede andere Datei.\n"
      "\n";
  help += kGroupHelp;
  help += "Optionen:\n";
  help += endingOption;
  help +=
      "  --escaped  DUPLIKAT und ORIGINAL sind so geschrieben wie in den Zeilen von\n"
      "             quorvane-find (\\\\, \\t, \\n, \\xHH; \\x00 ist\n"
      "             falscher Aufruf, denn kein Pfad enthält ein Nullbyte), zum Beispiel:\n"
      "               quorvane-find ORDNER | while IFS=$'\\t' read -r a b; do\n"
      "                 ";
  help += name;
  help +=
      " --escaped -- \"$b\" \"$a\"\n"
      "               done\n"
      "  --help     zeigt diese Hilfe.\n"
      "  --version  zeigt Version und Lizenz.\n"
      "  --         beendet die Optionen, für einen Pfad, der mit - beginnt.\n"
      "\n";
  help += exitCodes;
  return help;
}

}  // namespace quorvane
