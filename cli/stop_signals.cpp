// SPDX-License-Identifier: GPL-3.0-or-later
// The handler only does what is safe in a signal handler: atomic stores, raise().
#include "stop_signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

namespace quorvane {
namespace {

static_assert(std::atomic<bool>::is_always_lock_free, "RequestStop must be safe in a handler");

enum Stage : int { kSearching, kWriting, kOver };

ScanProgress* watched = nullptr;
volatile std::sig_atomic_t received = 0;
volatile std::sig_atomic_t stage = kSearching;

void OnStopSignal(int signal) {
  received = signal;
  if (stage == kOver) {
    // SA_RESETHAND has put the default back; the signal, raised again, ends the program as
    // soon as this handler returns.
    ::raise(signal);
    return;
  }
  if (stage == kSearching && watched != nullptr) {
    watched->RequestStop();
  }
}

// secondEnds: the default comes back after the first signal, so that a second one ends the
// program.
void Install(int signal, bool secondEnds) {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // glibc spells the flags unsigned
  action.sa_flags = static_cast<int>(secondEnds ? SA_RESETHAND | SA_RESTART : SA_RESTART);
  ::sigaction(signal, &action, nullptr);
}

bool IgnoredAtStart(int signal) {
  struct sigaction current {};
  return ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

}  // namespace

StopSignals::StopSignals(ScanProgress& progress) {
  watched = &progress;
  if (!IgnoredAtStart(SIGINT)) {
    Install(SIGINT, true);
  }
  Install(SIGTERM, true);
}

StopSignals::~StopSignals() {
  // A signal after the end of the search ends the program as it would without this object.
  stage = kOver;
  watched = nullptr;
}

int StopSignals::Received() const {
  return received;
}

void StopSignals::OutputStarted() {
  stage = kWriting;
}

void StopOnSignals(ScanProgress& progress) {
  watched = &progress;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    Install(signal, false);
  }
}

void StopSignals::EndBySignal() const {
  const int signal = received;
  ::signal(signal, SIG_DFL);
  ::raise(signal);
  ::_exit(128 + signal);  // only if the signal did not end the program
}

}  // namespace quorvane
