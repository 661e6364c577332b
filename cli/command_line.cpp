// SPDX-License-Identifier: GPL-3.0-or-later
// The shared lines of the command-line programs.
#include "command_line.h"

#include <cstdio>
#include <string>

#include "escaped_text.h"
#include "quorvane_version.h"

namespace quorvane {

// Builds the diagnostics and the help and version answers of the command-line programs. Complain
// gathers its line in memory and hands it to stderr in one call, and Usage builds on it.
void Complain(std::string_view program, std::string_view message, std::string_view path,
              std::string_view reason) {
  std::string line(program);
  line += ": ";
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

int Usage(std::string_view program, std::string_view usage, std::string_view message,
          std::string_view detail) {
  // detail takes the path's place, so a mistyped argument is printed escaped.
  Complain(program, message, detail);
  std::fwrite(usage.data(), 1, usage.size(), stderr);
  return kExitUsage;
}

std::optional<int> AnswerHelpOrVersion(std::string_view program, std::string_view help,
                                       std::string_view arg) {
  if (arg == "--help") {
    std::fwrite(help.data(), 1, help.size(), stdout);
  } else if (arg == "--version") {
    std::printf("%.*s (%s) %s\n%s", static_cast<int>(program.size()), program.data(), kPackageName,
                kPackageVersion, kLicenceNotice);
  } else {
    return std::nullopt;
  }
  // A text longer than the stream's buffer is written past it, so that its failure shows in the
  // stream's error flag and not in the flush.
  return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
}

}  // namespace quorvane
