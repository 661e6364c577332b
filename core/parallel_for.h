// A short-lived set of worker threads that share a list of independent jobs. The search uses it
// because opening and reading many small files is bound by system calls, not by one disk.
#pragma once

#include <cstddef>
#include <functional>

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

}  // namespace quorvane
