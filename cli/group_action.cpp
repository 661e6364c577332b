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

#include "clean_up_plan.h"
#include "duplicate_report.h"
#include "error_texts.h"
#include "german_counts.h"
#include "pair_output.h"
#include "stop_signals.h"

namespace quorvane {
namespace {

// Carries out a groups report. RunProgram picks the pair or the group form; RunGroupProgram fills
// a GroupRequest from the arguments and reads the whole report. Then, group by group, it looks at
// the files, lets PlanCleanUp choose the one that stays and hands the planned others to
// ActOnDuplicate, or only prints them in a dry run. The counts of files done, files refused and
// groups left alone feed the summary, and the last two also decide the exit code.
struct GroupRequest {
  std::string_view report;  // a path, or "-" for standard input
  std::optional<KeepRule> rule;
  Ending ending = Ending::kRemove;
  bool dryRun = false;
};

// -1 to go on, or the exit code of wrong usage.
int ReadGroupArguments(const PairProgram& program, int argc, char** argv, GroupRequest& request) {
  // The program's own ending holds unless TakeEndingOption replaces it below.
  request.ending = program.ending;
  bool haveReport = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::string_view value;
    const auto equals = arg.find('=');
    // Only arguments starting with "--" are split, so a stray path containing "=" is shown whole
    // in the complaint.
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
        // An empty value counts as no report and leads to the complaint after the loop. Of several
        // --groups the last one decides.
        haveReport = !value.empty();
      } else {
        std::optional<KeepRule> rule = ParseKeepRule(value);
        if (!rule) {
          return Usage(program,
                       "REGEL ist first, newest, oldest, shortest, in:ORDNER oder not-in:ORDNER, "
                       "nicht",
                       value);
        }
        // in: and not-in: may name several folders, one --keep each.
        if (request.rule && (request.rule->kind != rule->kind || rule->folders.empty())) {
          // in:A followed by in:B passes and collects both folders; in:A with not-in:B, or a
          // second rule that has no folder, ends here.
          return Usage(program, "nur eine REGEL, mehrmals nur in: oder not-in:", value);
        }
        if (request.rule) {
          request.rule->folders.push_back(rule->folders.front());
        } else {
          request.rule = std::move(rule);
        }
      }
      continue;
    }
    if (withValue) {
      // The options still to come take no value, so "--dry-run=1" is refused. argv[i] is still the
      // whole argument, as i moves on only for --groups and --keep.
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
  // Reached only by a value outside the enumerators; the switch has no default, so that compilers
  // can warn when an ending is added without its words.
  return {};
}

std::string Count(std::size_t n, const char* one, const char* many) {
  return CountOf(static_cast<std::int64_t>(n), one, many);
}

// One line on standard error, on a terminal only, rewritten at most ten times a second and
// erased before any message and at the end.
class ProgressLine {
 public:
  // Standard error is tested, not standard output: the line still shows when the list of a dry run
  // goes into a file.
  ProgressLine() : enabled_(::isatty(STDERR_FILENO) == 1) {}
  ~ProgressLine() { Erase(); }
  // The destructor writes to the terminal, so a copy would erase a line it never drew.
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void Draw(std::size_t group, std::size_t groups, std::size_t done) {
    const auto now = std::chrono::steady_clock::now();
    // Erase clears drawn_, so after a message the line returns at the next call without waiting
    // out the 100 milliseconds.
    if (!enabled_ || (drawn_ && now - last_ < std::chrono::milliseconds(100))) {
      return;
    }
    last_ = now;
    // "\r" goes back to the first column and "\x1b[K" clears to the end of the line, so a shorter
    // text leaves no rest of a longer one.
    const std::string text = "\r\x1b[KGruppe " + std::to_string(group) + " von " +
                             std::to_string(groups) + ", " + Count(done, "Datei", "Dateien") +
                             " erledigt";
    std::fwrite(text.data(), 1, text.size(), stderr);
    drawn_ = true;
  }
  void Erase() {
    // drawn_ is set only on a terminal, so this may be called before any message and sends no
    // escape sequence into a file.
    if (drawn_) {
      std::fputs("\r\x1b[K", stderr);
      drawn_ = false;
    }
  }

 private:
  bool enabled_;
  bool drawn_ = false;
  // Holds a time only once something was drawn; Draw therefore asks drawn_ first.
  std::chrono::steady_clock::time_point last_;
};

}  // namespace

// Looks for the option without reading any values, so that the form is known before either parser
// runs. After "--" the word is a path: "-- --groups x" stays with the pair form. The 9 is the
// length of "--groups=".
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
  const ReportReading reading = ReadReport(stream);
  // Only a stream opened here is closed here.
  if (stream != stdin) {
    std::fclose(stream);
  }
  if (!reading.fault.empty()) {
    Complain(program, "Der Bericht ist nicht lesbar, es wurde nichts getan",
             request.report == "-" ? "Standardeingabe" : reportPath, reading.fault);
    return kExitUsage;
  }

  ScanProgress progress;
  // Set up once the report is read; from here on the loop asks progress before each action, and
  // ActOnDuplicate gets it too, to be able to stop midway.
  StopOnSignals(progress);
  ProgressLine line;
  std::size_t done = 0;
  std::size_t refused = 0;
  std::size_t leftAlone = 0;
  bool stopped = false;
  bool outputFailed = false;
  std::string out;
  // One ledger for the whole run, passed to each plan: a new one per group could not tell that an
  // earlier group already named a file.
  PlanLedger ledger;
  PlanGroupFiles group;
  for (std::size_t c = 0; c < reading.groups.size() && !stopped; ++c) {
    const std::vector<std::string>& files = reading.groups[c].files;
    line.Draw(c + 1, reading.groups.size(), done);
    // Looked at right before its plan and not for all groups in advance, so that it shows what the
    // actions on earlier groups left behind.
    group = LookAtGroup(reading.groups[c]);
    const PlanGroup plan = PlanCleanUp(group, *request.rule, std::nullopt, &ledger);
    // Without a file to keep there is nothing to compare against, so no file of the group is
    // touched. Its first path stands for the group in the message.
    if (!plan.kept) {
      line.Erase();
      Complain(program, "Die Gruppe bleibt, wie sie ist", files.front(), plan.leftAlone);
      ++leftAlone;
      continue;
    }
    const std::string& kept = files[*plan.kept];
    if (request.dryRun && plan.tieBroken) {
      line.Erase();
      Complain(program, "Gleichstand nach der REGEL, es bleibt die zuerst genannte Datei", kept);
    }
    // The plan's refusals and actions, each in the report's order.
    auto refusal = plan.refused.begin();
    auto action = plan.actions.begin();
    // Merges the two lists by position in the group, which needs both in rising order: refusals 1
    // and 4 with actions 2 and 3 come out as 1, 2, 3, 4.
    while (refusal != plan.refused.end() || action != plan.actions.end()) {
      if (action == plan.actions.end() ||
          (refusal != plan.refused.end() && refusal->file < action->file)) {
        line.Erase();
        Complain(program, Headline(request.ending), files[refusal->file],
                 PlanRefusalReason(*refusal, request.ending));
        ++refused;
        ++refusal;
        continue;
      }
      const std::string& path = files[action->file];
      // Moved on before the branches below, since one of them continues and would otherwise meet
      // the same action again.
      ++action;
      // The break leaves only this group; stopped then ends the outer loop. What remains of the
      // plan is neither reported nor counted.
      if (progress.ShouldStop()) {
        stopped = true;
        break;
      }
      if (request.dryRun) {
        out.clear();
        AppendEscaped(out, path);
        out += '\n';
        // After the first failed write nothing more is written, but the files are still counted.
        outputFailed = outputFailed || std::fwrite(out.data(), 1, out.size(), stdout) != out.size();
        ++done;
        continue;
      }
      const ActResult result = ActOnDuplicate(request.ending, path, kept, &progress);
      if (result.done()) {
        ++done;
      } else if (result.outcome == ActOutcome::kCancelled) {
        // A file whose action was cancelled counts neither as done nor as refused.
        stopped = true;
        break;
      } else {
        line.Erase();
        Complain(program, Headline(request.ending), path, NotDoneReason(result, request.ending));
        ++refused;
      }
      line.Draw(c + 1, reading.groups.size(), done);
    }
  }
  line.Erase();
  // The flush stands first so that it runs even after an earlier failure; buffered lines may fail
  // only here.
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
  // A report without groups leaves all these at zero and false and so ends with kExitDone. A
  // broken tie does not change the code.
  return refused == 0 && leftAlone == 0 && !stopped && !outputFailed ? kExitDone : kExitRefused;
}

int RunProgram(const PairProgram& program, int argc, char** argv) {
  return AsksForGroups(argc, argv) ? RunGroupProgram(program, argc, argv)
                                   : RunPairProgram(program, argc, argv);
}

// Also called while globals are initialised, before main: it may use only its arguments and
// constants such as kGroupHelp, which need no initialisation at run time.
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
  // Completes the example's command line: the text before ends in its indentation, the text after
  // starts with the options.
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
