// SPDX-License-Identifier: GPL-3.0-or-later
// Worker threads for the search: a pool that stays for many short rounds of independent jobs.
// The search uses it because opening and reading many small files is bound by system calls, not
// by one disk.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvane {

// The number of worker threads worth starting for jobs independent jobs: one per hardware
// thread the process may run on, but never more than there are jobs, and at least one.
unsigned WorkerCount(std::size_t jobs);

// Threads that wait between rounds instead of being started for each: a round of a few quick
// jobs then costs a wake-up, not a thread start. The thread that calls Run() works too.
class WorkerPool {
 public:
  // Starts workers - 1 threads (fewer if the system refuses more).
  explicit WorkerPool(unsigned workers);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  unsigned workers() const { return static_cast<unsigned>(threads_.size()) + 1; }
  // Calls run(job, worker) once for every job from 0 to jobs - 1, each thread taking the next
  // job as it becomes free, and returns when all have finished. worker is from 0 to
  // workers() - 1, so that each thread can keep its own scratch space. If run throws (memory
  // running out), no further job is started and the first exception is thrown again in the
  // calling thread once all threads have stopped. Not reentrant.
  void Run(std::size_t jobs, const std::function<void(std::size_t job, unsigned worker)>& run);

 private:
  void Work(unsigned worker);
  void TakeJobs(unsigned worker);

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  const std::function<void(std::size_t, unsigned)>* run_ = nullptr;
  std::size_t jobs_ = 0;
  std::atomic<std::size_t> next_{0};
  std::size_t round_ = 0;
  unsigned busy_ = 0;  // threads still working on the current round
  std::exception_ptr failed_;
  bool ending_ = false;
};

// Runs run(job, worker) once for every job, by the threads of pool where there is one, else on
// the calling thread alone (worker 0).
void RunJobs(WorkerPool* pool, std::size_t jobs,
             const std::function<void(std::size_t job, unsigned worker)>& run);

// Jobs of whole runs of items, of about perJob items each, or of one longer run: job j holds the
// items bounds[j] to bounds[j + 1] - 1, and bounds ends with n. sameRun(i) tells that item i
// belongs to the run of item i - 1.
template <typename SameRun>
std::vector<std::size_t> JobsOfWholeRuns(std::size_t n, std::size_t perJob, SameRun sameRun) {
  std::vector<std::size_t> bounds;
  for (std::size_t begin = 0; begin < n;) {
    bounds.push_back(begin);
    std::size_t end = std::min(n, begin + std::max<std::size_t>(perJob, 1));
    while (end < n && sameRun(end)) {
      ++end;
    }
    begin = end;
  }
  bounds.push_back(n);
  return bounds;
}

}  // namespace quorvane
