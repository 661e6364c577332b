// SPDX-License-Identifier: GPL-3.0-or-later
// The shared part of quorvane-rm and quorvane-link.
#include "pair_action.h"

#include <cstdio>
#include <optional>

#include "pair_output.h"
#include "program_paths.h"
#include "scan_progress.h"
#include "stop_signals.h"

namespace quorvane {
// Carries a command on one pair of files from argv to the exit code. RunPairProgram has
// ReadPairArguments fill a PairRequest, undoes the escapes if asked, and passes both texts to
// ActOnPair, which resolves them and calls ActOnDuplicate. The paths in the request are views into
// argv, so they stay valid only as long as argv does.
std::string Headline(Ending ending) {
  std::string text = NotDoneHeadline(ending);
  if (!text.empty() && text.back() == '.') {
    text.pop_back();
  }
  return text;
}

bool TakeEndingOption(const PairProgram& program, std::string_view arg, Ending& ending) {
  for (const EndingOption& option : program.options) {
    if (arg == option.name) {
      ending = option.ending;
      return true;
    }
  }
  return false;
}

int ReadPairArguments(const PairProgram& program, int argc, char** argv, PairRequest& request) {
  // The program's default goes in first; each ending option overwrites it, so the last one given
  // wins.
  request.ending = program.ending;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // An empty argument and a lone "-" count as paths. After "--" everything does: "-- -a b"
    // yields "-a" and "b".
    if (optionsEnded || arg.size() < 2 || arg.front() != '-') {
      request.paths.push_back(arg);
      continue;
    }
    if (const std::optional<int> answered = AnswerHelpOrVersion(program.name, program.help, arg)) {
      return *answered;
    }
    if (arg == "--escaped") {
      request.escaped = true;
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (!TakeEndingOption(program, arg, request.ending)) {
      return Usage(program, "unbekannte Option", arg);
    }
  }
  return -1;
}

int ActOnPair(const PairProgram& program, Ending ending, const std::string& duplicate,
              const std::string& original) {
  const std::optional<std::string> doomed = FromWorkingFolder(duplicate);
  const std::optional<std::string> kept = FromWorkingFolder(original);
  if (!doomed || !kept) {
    Complain(program, Headline(ending), duplicate, "Der Arbeitsordner kann nicht bestimmt werden.");
    return kExitRefused;
  }
  ScanProgress progress;
  // Hooked up before the check starts, so that a signal can already stop it.
  StopOnSignals(progress);
  const ActResult result = ActOnDuplicate(ending, *doomed, *kept, &progress);
  if (!result.done()) {
    Complain(program, Headline(ending), duplicate, NotDoneReason(result, ending));
    return kExitRefused;
  }
  return kExitDone;
}

int RunPairProgram(const PairProgram& program, int argc, char** argv) {
  PairRequest request;
  if (const int code = ReadPairArguments(program, argc, argv, request); code >= 0) {
    return code;
  }
  // For the paths a, b and c the message names c, the first one too many.
  if (request.paths.size() != 2) {
    return Usage(program,
                 request.paths.size() < 2 ? "DUPLIKAT und ORIGINAL angeben"
                                          : "nur DUPLIKAT und ORIGINAL sind möglich, zu viel",
                 request.paths.size() < 2 ? std::string_view() : request.paths[2]);
  }
  std::string texts[2];
  for (std::size_t i = 0; i < 2; ++i) {
    if (!request.escaped) {
      texts[i] = std::string(request.paths[i]);
      continue;
    }
    EscapeFault fault{};
    // Both texts are decoded before anything is acted on, so a bad escape in ORIGINAL leaves
    // DUPLIKAT untouched.
    std::optional<std::string> text = Unescaped(request.paths[i], &fault);
    if (!text) {
      return Usage(program, EscapeFaultText(fault), request.paths[i]);
    }
    texts[i] = std::move(*text);
  }
  // Tested here because ReadPairArguments lets empty arguments through as paths.
  if (texts[0].empty() || texts[1].empty()) {
    return Usage(program, "leerer Pfad");
  }
  return ActOnPair(program, request.ending, texts[0], texts[1]);
}

}  // namespace quorvane
