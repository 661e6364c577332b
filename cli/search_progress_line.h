// SPDX-License-Identifier: GPL-3.0-or-later
// The progress line of quorvane-find: one line on standard error, rewritten in place at most
// ten times a second (files found, then bytes compared of the total with a rate), and erased
// at the end. Only for a terminal: a pipe or a file never gets it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "scan_progress.h"

namespace quorvane {

// Whether the progress line belongs on this standard error: a terminal, and not --quiet.
bool WantSearchProgressLine(bool quiet);

class SearchProgressLine {
 public:
  // Starts drawing from progress (its counters, and its stage) on standard error when enabled;
  // otherwise does nothing.
  SearchProgressLine(const ScanProgress& progress, bool enabled);
  ~SearchProgressLine();  // Stop()
  SearchProgressLine(const SearchProgressLine&) = delete;
  SearchProgressLine& operator=(const SearchProgressLine&) = delete;

  // Erases the line and stops drawing; nothing is drawn afterwards.
  void Stop();

 private:
  void Draw();
  std::string Text();

  const ScanProgress& progress_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  bool drawn_ = false;  // a line is on the terminal
  // When the drawing thread first saw the comparison run, for its rate; only it uses this.
  std::optional<std::chrono::steady_clock::time_point> comparingSince_;
  std::thread thread_;
};

// The line's text, for the tests of its form: "Suche: 12.345 Dateien in 67 Ordnern", then
// "Vergleich: 1,2 GiB von 3,4 GiB, 250,0 MiB/s".
std::string WalkingText(std::int64_t files, std::int64_t folders);
std::string ComparingText(std::int64_t read, std::int64_t total, double bytesPerSecond);

}  // namespace quorvane
