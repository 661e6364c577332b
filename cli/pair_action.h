// SPDX-License-Identifier: GPL-3.0-or-later
// What quorvane-rm and quorvane-link share: reading "[OPTIONEN] [--] DUPLIKAT ORIGINAL", and
// acting on DUPLIKAT under the guard that keeps ORIGINAL's bytes (ActOnDuplicate), with the
// same German messages and exit codes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "safe_delete.h"
#include "scan_progress.h"

namespace quorvane {

inline constexpr int kExitDone = 0;
inline constexpr int kExitRefused = 1;

// An option that chooses the ending, such as "--trash".
struct EndingOption {
  std::string_view name;
  Ending ending;
};

// One program's texts and options.
struct PairProgram {
  std::string_view name;   // "quorvane-rm"
  std::string_view usage;  // the short usage line(s) after a wrong call
  std::string_view help;   // --help
  Ending ending;           // without any of options
  std::vector<EndingOption> options;
};

// What a call asks for, once its arguments are read.
struct PairRequest {
  Ending ending = Ending::kRemove;
  bool escaped = false;
  std::vector<std::string_view> paths;  // as given, escapes not yet undone
};

// The ending's headline without its full stop, as the start of a message line.
std::string Headline(Ending ending);

// Complain and Usage (command_line.h) with the program's name and usage lines.
inline void Complain(const PairProgram& program, std::string_view message,
                     std::string_view path = {}, std::string_view reason = {}) {
  Complain(program.name, message, path, reason);
}
inline int Usage(const PairProgram& program, std::string_view message,
                 std::string_view detail = {}) {
  return Usage(program.name, program.usage, message, detail);
}

// Sets ending when arg is one of the program's ending options; false when it is none.
bool TakeEndingOption(const PairProgram& program, std::string_view arg, Ending& ending);

// Reads the arguments into request. Returns -1 to go on, or the exit code to end with now
// (after --help, --version or a wrong call, each already answered).
int ReadPairArguments(const PairProgram& program, int argc, char** argv, PairRequest& request);

// Acts on one pair, DUPLIKAT then ORIGINAL as the user typed them (escapes undone); interrupts
// (Ctrl+C, the end of a session) stop the check before anything is moved. The exit code.
int ActOnPair(const PairProgram& program, Ending ending, const std::string& duplicate,
              const std::string& original);

// The whole program: ReadPairArguments, the escapes, and ActOnPair.
int RunPairProgram(const PairProgram& program, int argc, char** argv);

}  // namespace quorvane
