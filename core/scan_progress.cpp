// SPDX-License-Identifier: GPL-3.0-or-later
// The counters by cause and the paths kept of what was left out.
#include "scan_progress.h"

namespace quorvane {

// Gives the counter itself, not its value, so that a caller holding only a cause can read or
// change it; Search goes through the causes by number this way.
ScanProgress::Counter& ScanProgress::CounterOf(LeftOutCause cause) {
  switch (cause) {
    case LeftOutCause::kFolderNoPermission:
      return foldersNoPermission;
    case LeftOutCause::kFolderVanished:
      return foldersVanished;
    case LeftOutCause::kFolderPathTooLong:
      return foldersPathTooLong;
    case LeftOutCause::kFolderKernelFileSystem:
      return foldersKernelFileSystem;
    case LeftOutCause::kFolderLinkAlreadyWalked:
      return foldersLinkAlreadyWalked;
    case LeftOutCause::kFolderLinkLoop:
      return foldersLinkLoop;
    case LeftOutCause::kFolderOtherError:
      return foldersOtherError;
    case LeftOutCause::kFileUnreadable:
      return filesUnreadable;
    case LeftOutCause::kFileChanged:
      return filesChanged;
  }
  // A value that no case names is counted with the other folder errors, since a reference must be
  // returned.
  return foldersOtherError;
}

const ScanProgress::Counter& ScanProgress::CounterOf(LeftOutCause cause) const {
  // The other overload only picks a member and writes nothing, and the result is const again, so
  // the switch exists once.
  return const_cast<ScanProgress*>(this)->CounterOf(cause);
}

void ScanProgress::KeepLeftOutPath(LeftOutCause cause, std::string_view path) {
  const auto c = static_cast<std::size_t>(cause);
  // Read without the lock, so threads reporting after the list is full do not queue for the mutex.
  // A stale false does no harm: the size is checked again under the lock.
  if (leftOutFull_[c].load(std::memory_order_relaxed)) {
    return;
  }
  std::lock_guard lock(leftOutMutex_);
  std::vector<std::string>& paths = leftOutPaths_[c];
  if (paths.size() < kMostLeftOutPaths) {
    paths.emplace_back(path);
  }
  // Set by the call that fills the last place: with a limit of 3, the third path sets it and the
  // fourth returns early.
  if (paths.size() >= kMostLeftOutPaths) {
    leftOutFull_[c].store(true, std::memory_order_relaxed);
  }
}

// Returns a copy made under the lock, which later reports cannot change.
std::vector<std::string> ScanProgress::LeftOutPaths(LeftOutCause cause) const {
  std::lock_guard lock(leftOutMutex_);
  return leftOutPaths_[static_cast<std::size_t>(cause)];
}

// List and flag are reset under one lock; with the flag left set, KeepLeftOutPath would refuse
// every later path. The cause's counter keeps its value.
void ScanProgress::ForgetLeftOutPaths(LeftOutCause cause) {
  const auto c = static_cast<std::size_t>(cause);
  std::lock_guard lock(leftOutMutex_);
  leftOutPaths_[c].clear();
  leftOutFull_[c].store(false, std::memory_order_relaxed);
}

}  // namespace quorvane
