// Ctrl-C (SIGINT) and SIGTERM during quorvane-find. During the search the first such signal
// asks the search to stop; once the output is being written, the writer asks Received() between
// lines and stops there, so that what reaches standard output is whole lines. Either way the
// program ends through the signal itself, which shells show as exit status 130 or 143. A second
// signal ends the program at once in any case.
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

}  // namespace quorvane
