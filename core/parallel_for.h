// Worker threads for the search: a short-lived set for one list of independent jobs, and a pool
// that stays for many short rounds of jobs. The search uses them because opening and reading
// many small files is bound by system calls, not by one disk.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvane {

// The number of worker threads worth starting for jobs independent jobs: one per hardware
// thread, but never more than there are jobs, and at least one.
unsigned WorkerCount(std::size_t jobs);

// Calls run(job, worker) once for every job from 0 to jobs - 1, on workers threads (the calling
// thread being one of them), each taking the next job as it becomes free, and returns when all
// have finished. worker is from 0 to workers - 1, so that each thread can keep its own scratch
// space. If run throws (memory running out), no further job is started and the first exception
// is thrown again in the calling thread once all threads have stopped.
void ParallelFor(std::size_t jobs, unsigned workers,
                 const std::function<void(std::size_t job, unsigned worker)>& run);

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
  // Calls run(job, worker) once for every job from 0 to jobs - 1 and returns when all have
  // finished; as ParallelFor, with worker from 0 to workers() - 1. Not reentrant.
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
  bool ending_ = false;
};

}  // namespace quorvane
