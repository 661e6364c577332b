// SPDX-License-Identifier: GPL-3.0-or-later
// HeldPass: holds a long pass (the walk, the pairing pass, the check before a deletion) at one
// of its checks for a stop, so that a test can look at it, or ask for a stop, at a known point
// while it runs. The passes call their checkpoint from several threads at once.
#pragma once

#include <atomic>
#include <functional>

namespace quorvane::testing {

class HeldPass {
 public:
  // A function to set as ScanProgress::checkpoint: from the at-th call on (counted over all
  // threads and passes that call it), every call waits until Release. The HeldPass must
  // outlive the passes that call it.
  std::function<void()> Checkpoint(int at = 1);
  // Waits until a call is held.
  void WaitUntilHeld() const;
  // Lets every held call, and every later one, go on.
  void Release();
  // Whether a call was held, and whether a held call has gone on since.
  bool Held() const { return held_.load(); }
  bool Left() const { return left_.load(); }

 private:
  std::atomic<int> calls_{0};
  std::atomic<bool> held_{false};
  std::atomic<bool> released_{false};
  std::atomic<bool> left_{false};
};

}  // namespace quorvane::testing
