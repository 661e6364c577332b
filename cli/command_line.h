// SPDX-License-Identifier: GPL-3.0-or-later
// What every command-line program shares in reading its arguments and in telling of problems:
// one line "PROGRAM: message[: path][: reason]" on standard error, the usage lines after a wrong
// call, and the answers to --help and --version.
#pragma once

#include <optional>
#include <string_view>

namespace quorvane {

inline constexpr int kExitUsage = 2;  // a wrong call, in every program

// Writes the line; path with quorvane-find's escapes, message and reason as they are.
void Complain(std::string_view program, std::string_view message, std::string_view path = {},
              std::string_view reason = {});
// Complains and adds the usage lines; returns kExitUsage.
int Usage(std::string_view program, std::string_view usage, std::string_view message,
          std::string_view detail = {});
// For "--help" (help on standard output) and "--version" (the program's name, the package's
// version and licence): the exit code, 0, or 1 when standard output failed. nullopt for any
// other argument.
std::optional<int> AnswerHelpOrVersion(std::string_view program, std::string_view help,
                                       std::string_view arg);

}  // namespace quorvane
