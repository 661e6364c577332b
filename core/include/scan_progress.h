// SPDX-License-Identifier: GPL-3.0-or-later
// Progress, cancellation and the record of what a search left out, shared between the threads
// that do long work (the walk, the pairing pass, the check before a deletion) and the one that
// watches it. Workers raise the counters with relaxed atomics and never call back; the watcher
// reads them whenever it likes and may ask for a stop at any time.
#pragma once

#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// What a pass returns when it stopped because a stop was asked for. Its outputs are then as
// they were before the call.
inline constexpr int Cancelled = ECANCELED;

// What a search or a deletion check left out for causes a user may not expect, and so what a
// warning names; ScanProgress::Unexpected gives it. Folders left out by design (on kernel file
// systems, reached again through a link, a link back into its own way down) are not among them.
struct LeftOut {
  std::int64_t foldersNoPermission = 0;
  std::int64_t foldersVanished = 0;
  std::int64_t foldersPathTooLong = 0;
  std::int64_t foldersOtherError = 0;
  std::int64_t filesUnreadable = 0;
  std::int64_t filesChanged = 0;

  std::int64_t folders() const {
    return foldersNoPermission + foldersVanished + foldersPathTooLong + foldersOtherError;
  }
  bool any() const { return folders() + filesUnreadable + filesChanged > 0; }
};

// Why a folder or a file was left out, one cause for each counter of ScanProgress that counts
// them (and each line of quorvane-find --stats that names them), in that order.
enum class LeftOutCause : int {
  kFolderNoPermission,
  kFolderVanished,
  kFolderPathTooLong,
  kFolderKernelFileSystem,
  kFolderLinkAlreadyWalked,
  kFolderLinkLoop,
  kFolderOtherError,
  kFileUnreadable,
  kFileChanged,
};
inline constexpr std::size_t kLeftOutCauses = 9;

class ScanProgress {
 public:
  using Counter = std::atomic<std::int64_t>;
  // The paths kept of each cause: enough for a user to look through, few enough that a tree of
  // millions of unreadable files costs a few megabytes; the counters keep the exact numbers.
  static constexpr std::size_t kMostLeftOutPaths = 2000;

  // What the work is doing, for a display: the search sets the first two as it goes, the
  // caller of a deletion check the third, a clean-up the next two (looking at the files of its
  // groups, then acting on them), the way back the last.
  enum class Stage : int {
    kWalking,
    kComparing,
    kCheckingBeforeDeletion,
    kLookingAtFiles,
    kCleaningUp,
    kUndoing
  };
  std::atomic<Stage> stage{Stage::kWalking};

  // The walk.
  Counter filesFound{0};
  Counter foldersFound{0};
  // Folders the walk did not list, by cause.
  Counter foldersNoPermission{0};       // no right to list or enter
  Counter foldersVanished{0};           // gone, or no longer a folder, when listed
  Counter foldersPathTooLong{0};        // past the search-text limit
  Counter foldersKernelFileSystem{0};   // proc, sysfs and the like: no user files there
  Counter foldersLinkAlreadyWalked{0};  // reached again through a link: walked once
  Counter foldersLinkLoop{0};           // a link back into its own way down
  Counter foldersOtherError{0};         // any other refusal (an input/output error, ...)

  // The pairing pass, and the check before a deletion.
  Counter sizeGroups{0};       // sizes shared by two or more distinct files
  Counter compareTotal{0};     // bytes the comparison may read at most
  Counter compareRead{0};      // bytes read so far
  Counter compareSkipped{0};   // bytes of compareTotal that need no reading any more
  Counter filesUnreadable{0};  // files that could not be opened or read (no right, a read error)
  Counter filesChanged{0};     // files gone, or no longer as the walk saw them, when read

  // A clean-up: the files looked at or put back so far and of all; the files to act on and the
  // bytes they free (CleanUpCounts counts those done).
  Counter filesDone{0};
  Counter filesTotal{0};
  Counter bytesTotal{0};

  // The counts of what was left out for causes a user may not expect (LeftOut), as they are now.
  LeftOut Unexpected() const {
    constexpr auto relaxed = std::memory_order_relaxed;
    return LeftOut{foldersNoPermission.load(relaxed), foldersVanished.load(relaxed),
                   foldersPathTooLong.load(relaxed),  foldersOtherError.load(relaxed),
                   filesUnreadable.load(relaxed),     filesChanged.load(relaxed)};
  }

  // The counter of cause.
  Counter& CounterOf(LeftOutCause cause);
  const Counter& CounterOf(LeftOutCause cause) const;
  // Keeps path as one of what cause left out, while fewer than kMostLeftOutPaths are kept of it;
  // the caller counts it. Any thread.
  void KeepLeftOutPath(LeftOutCause cause, std::string_view path);
  // The paths kept of cause, in the order they were kept.
  std::vector<std::string> LeftOutPaths(LeftOutCause cause) const;
  // For a pass that counts cause afresh.
  void ForgetLeftOutPaths(LeftOutCause cause);

  // Asks the passes to stop; they notice between listing entries and between reads.
  void RequestStop() { stop_.store(true, std::memory_order_relaxed); }
  // Called by the passes: true once a stop was asked for.
  bool ShouldStop() const {
    if (checkpoint) {
      checkpoint();
    }
    return stop_.load(std::memory_order_relaxed);
  }

  // The folder being listed now, for display; a worker that finds the text busy skips the
  // update rather than wait for it.
  void SetCurrentFolder(std::string_view folder) {
    std::unique_lock lock(folderMutex_, std::try_to_lock);
    if (lock.owns_lock()) {
      folder_.assign(folder);
    }
  }
  std::string CurrentFolder() const {
    std::lock_guard lock(folderMutex_);
    return folder_;
  }

  // For tests only: called on the worker's thread each time a pass checks for a stop, so that a
  // test can hold a pass at a known point. Empty in the programs.
  std::function<void()> checkpoint;

 private:
  std::atomic<bool> stop_{false};
  mutable std::mutex folderMutex_;
  std::string folder_;
  mutable std::mutex leftOutMutex_;
  std::array<std::vector<std::string>, kLeftOutCauses> leftOutPaths_;
  // Set once a cause's paths are all kept, so that millions more take no lock.
  std::array<std::atomic<bool>, kLeftOutCauses> leftOutFull_{};
};

}  // namespace quorvane
