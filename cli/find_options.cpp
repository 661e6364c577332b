// SPDX-License-Identifier: GPL-3.0-or-later
// Reading quorvane-find's arguments: options as "--name value" or "--name=value", anywhere
// among the folders, until "--".
#include "find_options.h"

#include <cctype>
#include <cstdint>

#include "command_line.h"
#include "find_help.h"

namespace quorvane {

// Reads argv in one pass from left to right: ParseFindOptions takes each argument as a folder, a
// flag or an option with a value, and leaves the size limits to ParseSize. The first wrong
// argument ends the pass with an exit code, so options may be half filled then and is complete
// only after nullopt. A repeated --format or size limit replaces the earlier one, while --exclude
// patterns add up.
std::optional<std::int64_t> ParseSize(std::string_view text) {
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
    ++digits;
  }
  // One character at most may follow the digits: "K" and "10MB" both end here.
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
    // The index in units gives the power: K is 0 and shifts by 10, T is 3 and shifts by 40, so
    // "3K" becomes 3 << 10 = 3072.
    shift = 10 * static_cast<int>(unit + 1);
  }
  std::int64_t value = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    // Tested before multiplying, because signed overflow is undefined.
    if (value > (INT64_MAX - 9) / 10) {
      return std::nullopt;
    }
    value = value * 10 + (text[i] - '0');
  }
  // The shift must not push bits out: for T the limit is INT64_MAX >> 40 = 8388607, so "8388608T"
  // is refused.
  if (value > (INT64_MAX >> shift)) {
    return std::nullopt;
  }
  return value << shift;
}

std::optional<int> ParseFindOptions(int argc, char** argv, FindOptions& options) {
  bool optionsEnded = false;
  const auto usage = [](std::string_view message, std::string_view detail = {}) {
    return Usage(kFindProgram, kFindUsage, message, detail);
  };
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // A lone "-" and an empty argument are shorter than two characters and count as folders.
    if (optionsEnded || arg.size() < 2 || arg.front() != '-') {
      options.folders.push_back(arg);
      continue;
    }
    if (const std::optional<int> answered = AnswerHelpOrVersion(kFindProgram, kFindHelp, arg)) {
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
    // Only the first "=" splits, so "--exclude=a=b" has the value "a=b".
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
      // Taken whatever it looks like: "--exclude --stats" makes "--stats" a pattern.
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

}  // namespace quorvane
