// SPDX-License-Identifier: GPL-3.0-or-later
// Jobs are handed out through one atomic counter: there is no queue to lock, and a thread that
// finishes a short job simply takes the next one. The mutex only starts and ends rounds.
#include "worker_pool.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <utility>

namespace quorvane {

unsigned WorkerCount(std::size_t jobs) {
  unsigned hardware = std::max(1U, std::thread::hardware_concurrency());
  // A process may be allowed fewer processors than the machine has (taskset, a container's CPU
  // set); threads beyond those only take turns on them.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) {
    hardware = std::min(hardware, static_cast<unsigned>(CPU_COUNT(&allowed)));
  }
  return static_cast<unsigned>(std::clamp<std::size_t>(jobs, 1, hardware));
}

void RunJobs(WorkerPool* pool, std::size_t jobs,
             const std::function<void(std::size_t job, unsigned worker)>& run) {
  if (pool != nullptr) {
    pool->Run(jobs, run);
    return;
  }
  for (std::size_t job = 0; job < jobs; ++job) {
    run(job, 0);
  }
}

WorkerPool::WorkerPool(unsigned workers) {
  threads_.reserve(workers > 0 ? workers - 1 : 0);
  for (unsigned worker = 1; worker < workers; ++worker) {
    try {
      threads_.emplace_back([this, worker] { Work(worker); });
    } catch (const std::system_error&) {
      break;  // the threads started, and the caller, do all the jobs
    }
  }
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) {
    thread.join();
  }
}

void WorkerPool::TakeJobs(unsigned worker) {
  // As in ParallelFor: the first exception stops the round and goes to the caller's thread.
  try {
    for (std::size_t job = next_.fetch_add(1, std::memory_order_relaxed); job < jobs_;
         job = next_.fetch_add(1, std::memory_order_relaxed)) {
      (*run_)(job, worker);
    }
  } catch (...) {
    next_.store(jobs_, std::memory_order_relaxed);
    const std::lock_guard lock(mutex_);
    if (!failed_) {
      failed_ = std::current_exception();
    }
  }
}

void WorkerPool::Work(unsigned worker) {
  std::size_t seen = 0;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return ending_ || round_ != seen; });
      if (ending_) {
        return;
      }
      seen = round_;
    }
    TakeJobs(worker);
    std::lock_guard lock(mutex_);
    if (--busy_ == 0) {
      done_.notify_one();
    }
  }
}

void WorkerPool::Run(std::size_t jobs,
                     const std::function<void(std::size_t job, unsigned worker)>& run) {
  if (jobs == 0) {
    return;
  }
  if (jobs == 1 || threads_.empty()) {
    for (std::size_t job = 0; job < jobs; ++job) {
      run(job, 0);
    }
    return;
  }
  {
    std::lock_guard lock(mutex_);
    run_ = &run;
    jobs_ = jobs;
    next_.store(0, std::memory_order_relaxed);
    busy_ = static_cast<unsigned>(threads_.size());
    ++round_;
  }
  wake_.notify_all();
  TakeJobs(0);
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&] { return busy_ == 0; });
  run_ = nullptr;
  if (failed_) {
    std::rethrow_exception(std::exchange(failed_, nullptr));
  }
}

}  // namespace quorvane
