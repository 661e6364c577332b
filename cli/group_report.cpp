// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a groups report.
#include "group_report.h"


#include <optional>
#include <string>

#include "pair_output.h"
#include "program_paths.h"

namespace quorvane {
// Gathers the unescaped, absolute paths of consecutive lines in current, until an empty line or
// the end hands them to reading as a class. The first bad line returns at once; classes finished
// before it are still in the result, so fault has to be checked first.
ReportReading ReadGroupReport(std::FILE* stream) {
  ReportReading reading;
  ReportClass current;
  std::string line;
  long number = 0;
  const auto endClass = [&] {
    if (current.size() >= 2) {
      reading.classes.push_back(std::move(current));
    }
    // Needed after the move too, which leaves the vector's content unspecified.
    current.clear();
  };
  for (;;) {
    line.clear();
    int c = 0;
    while ((c = std::fgetc(stream)) != EOF && c != '\n') {
      line += static_cast<char>(c);
    }
    if (c == EOF && std::ferror(stream)) {
      reading.fault = "der Bericht kann nicht gelesen werden";
      return reading;
    }
    // A last line without a newline still has text and is read as a path; the next round then ends
    // here.
    if (c == EOF && line.empty()) {
      break;
    }
    ++number;
    if (line.empty()) {
      endClass();
      continue;
    }
    const std::string where = "Zeile " + std::to_string(number) + ": ";
    if (line.find('\t') != std::string::npos) {
      reading.fault = where + "ein Tabulatorzeichen, also keine Ausgabe von --format groups";
      return reading;
    }
    EscapeFault fault{};
    std::optional<std::string> path = Unescaped(line, &fault);
    if (!path) {
      reading.fault = where + EscapeFaultText(fault);
      return reading;
    }
    const std::optional<std::string> absolute = FromWorkingFolder(*path);
    if (!absolute) {
      reading.fault = where + "ein relativer Pfad, und der Arbeitsordner ist nicht bestimmbar";
      return reading;
    }
    current.push_back(*absolute);
  }
  endClass();
  return reading;
}

}  // namespace quorvane
