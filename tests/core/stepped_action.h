// SPDX-License-Identifier: GPL-3.0-or-later
// SteppedAction: one ActOnDuplicate on its own thread, a step at a time, for the tests that
// interleave two actions on one pair in every order. Advance lets it run to its next GuardStep
// (or its end) and waits until it is there.
#pragma once

#include <semaphore>
#include <string>
#include <thread>
#include <utility>

#include "safe_delete.h"

namespace quorvane::testing {

class SteppedAction {
 public:
  SteppedAction(Ending ending, std::string doomed, std::string kept)
      : ending_(ending),
        doomed_(std::move(doomed)),
        kept_(std::move(kept)),
        thread_([this] { Run(); }) {}
  ~SteppedAction() { Finish(); }
  SteppedAction(const SteppedAction&) = delete;
  SteppedAction& operator=(const SteppedAction&) = delete;

  void Advance() {
    if (done_) {
      return;
    }
    go_.release();
    reached_.acquire();
  }
  ActResult Finish() {
    while (!done_) {
      Advance();
    }
    if (thread_.joinable()) {
      thread_.join();
    }
    return outcome_;
  }

 private:
  void Run() {
    go_.acquire();
    outcome_ = ActOnDuplicate(ending_, doomed_, kept_, nullptr, [this](GuardStep) {
      reached_.release();
      go_.acquire();
    });
    done_ = true;  // published to the test's thread by the release below
    reached_.release();
  }

  Ending ending_;
  std::string doomed_, kept_;
  std::binary_semaphore go_{0}, reached_{0};
  bool done_ = false;
  ActResult outcome_ = ActOutcome::kSystemError;
  std::thread thread_;
};

}  // namespace quorvane::testing
