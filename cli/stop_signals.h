// SPDX-License-Identifier: GPL-3.0-or-later
// How the command-line programs take an interruption: as a request to the long work to stop,
// which it notices between steps. One handler for all of them, which only does what is safe in
// a signal handler.
//
// StopSignals, for quorvane-find: Ctrl-C (SIGINT) and SIGTERM. During the search the first such
// signal asks the search to stop; once the output is being written, the writer asks Received()
// between lines and stops there, so that what reaches standard output is whole lines. Either way
// the program ends through the signal itself, which shells show as exit status 130 or 143. A
// second signal ends the program at once in any case.
#pragma once

#include "scan_progress.h"

namespace quorvane {

class StopSignals {
 public:
  // Installs the handlers for progress; SIGINT stays ignored when it was ignored at start (a
  // program started in the background by a shell without job control).
  explicit StopSignals(ScanProgress& progress);
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The signal received so far, or 0.
  int Received() const;
  // From now on a signal is only recorded, for the writer to ask Received() between lines.
  void OutputStarted();
  // Ends the program through the signal received (Received() != 0).
  [[noreturn]] void EndBySignal() const;
};

// For quorvane-rm and quorvane-link: from now on every interruption (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT) only asks progress to stop, a second one too. The guard then stops before anything is
// moved, or runs to its end after, so that no file is left under its aside name; a loop over
// many files stops between them. The program ends with its own exit code.
void StopOnSignals(ScanProgress& progress);

}  // namespace quorvane
