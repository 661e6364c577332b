// SPDX-License-Identifier: GPL-3.0-or-later
// Long work off the event loop's thread: the walk with the pairing pass, and the check before a
// deletion. The caller waits for it as for a modal dialog; meanwhile the window repaints and
// moves, input to it is dropped (not queued), and after about 0.4 s a progress dialog with
// "Abbrechen" appears. The worker only raises the counters of its ScanProgress; this thread
// reads them.
#pragma once

#include <QWidget>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "clean_up_run.h"
#include "safe_delete.h"
#include "scan_progress.h"
#include "search.h"

namespace quorvane {

// One piece of long work. It is shared with its worker thread, so that a worker that cannot be
// stopped (a read hung in the kernel) can be left behind at shutdown with everything it uses.
struct LongWork {
  ScanProgress progress;  // its stage is what the progress dialog says the work is doing
  CleanUpCounts cleanUp;  // a clean-up's files and bytes done, while its stage is kCleaningUp
  // The clean-up moves its files into the trash, which frees their bytes only once it is emptied.
  bool intoTheTrash = false;
  std::function<int(LongWork&)>
      body;  // runs on the worker thread; returns 0, an error or Cancelled
  // Set by the worker before it ends; read by the caller only after it has ended.
  int result = 0;
  std::exception_ptr failure;  // what body threw, thrown again on the caller's thread
};

// Lets tests hold the work at a known point (through ScanProgress::checkpoint) before it starts.
using ProgressHook = std::function<void(ScanProgress&)>;

// Runs work->body on a worker thread and returns its result once it has ended: Cancelled when
// the user cancelled in the dialog, or when the application was asked to quit meanwhile (then
// after at most about half a second, even if the worker is still stuck). window is the main
// window whose input is dropped meanwhile and over which the dialog appears. Not reentrant: no
// work starts while another runs.
int RunLongWork(QWidget& window, const std::shared_ptr<LongWork>& work);

// True while RunLongWork runs; a request to start a command then is dropped.
bool LongWorkRunning();
// True when a worker was left behind because it did not stop in time for a shutdown; the
// program then ends without waiting for it.
bool LongWorkLeftBehind();

// Search (search.h) of folder into new lists, a catalogue of at most mostRecords records; nothing
// when cancelled. With last, the memory of the last search of folder, a Rescan; the result
// remembers, for the next.
std::optional<SearchResult> SearchWithProgress(
    QWidget& window, const std::string& folder, const ProgressHook& hook,
    std::int32_t mostRecords = FileCatalogue::kMostRecords,
    std::shared_ptr<const ContentMemory> last = nullptr);

// ActOnDuplicate(ending, path, keptPath) with its check (and the kernel's sharing) on the worker
// thread; its answer, kCancelled also when the user cancelled (then nothing was changed, or with
// kShare only ranges were shared, which changes no byte).
ActResult ActOnDuplicateWithProgress(QWidget& window, Ending ending, const std::string& path,
                                     const std::string& keptPath, const ProgressHook& hook);

}  // namespace quorvane
