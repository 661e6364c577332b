// Jobs are handed out through one atomic counter: there is no queue to lock, and a thread that
// finishes a short job simply takes the next one. The pool's mutex only starts and ends rounds.
#include "parallel_for.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>

namespace quorvane {

unsigned WorkerCount(std::size_t jobs) {
  const unsigned hardware = std::max(1U, std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::clamp<std::size_t>(jobs, 1, hardware));
}

void ParallelFor(std::size_t jobs, unsigned workers,
                 const std::function<void(std::size_t job, unsigned worker)>& run) {
  std::atomic<std::size_t> next{0};
  // A job that throws (memory running out) must not end the process from a worker thread: the
  // first exception stops the handing out of jobs and is thrown again in the caller's thread.
  std::mutex failedLock;
  std::exception_ptr failed;
  const auto work = [&](unsigned worker) {
    try {
      for (std::size_t job = next.fetch_add(1, std::memory_order_relaxed); job < jobs;
           job = next.fetch_add(1, std::memory_order_relaxed)) {
        run(job, worker);
      }
    } catch (...) {
      next.store(jobs, std::memory_order_relaxed);
      const std::lock_guard<std::mutex> lock(failedLock);
      if (!failed) {
        failed = std::current_exception();
      }
    }
  };
  std::vector<std::thread> threads;
  const unsigned count = std::max(1U, workers);
  threads.reserve(count - 1);
  for (unsigned worker = 1; worker < count; ++worker) {
    try {
      threads.emplace_back(work, worker);
    } catch (const std::system_error&) {
      break;  // no more threads to be had: the ones started, and this one, do all the jobs
    }
  }
  work(0);
  for (std::thread& thread : threads) {
    thread.join();
  }
  if (failed) {
    std::rethrow_exception(failed);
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
  for (std::size_t job = next_.fetch_add(1, std::memory_order_relaxed); job < jobs_;
       job = next_.fetch_add(1, std::memory_order_relaxed)) {
    (*run_)(job, worker);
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
}

}  // namespace quorvane
