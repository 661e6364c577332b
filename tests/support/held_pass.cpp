// SPDX-License-Identifier: GPL-3.0-or-later
// Holding a pass at a check, by polling: a held pass's threads sleep a millisecond at a time.
#include "held_pass.h"

#include <chrono>
#include <thread>

namespace quorvane::testing {

std::function<void()> HeldPass::Checkpoint(int at) {
  return [this, at] {
    if (released_.load() || calls_.fetch_add(1) + 1 < at) {
      return;
    }
    held_.store(true);
    while (!released_.load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    left_.store(true);
  };
}

void HeldPass::WaitUntilHeld() const {
  while (!held_.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void HeldPass::Release() {
  released_.store(true);
}

}  // namespace quorvane::testing
