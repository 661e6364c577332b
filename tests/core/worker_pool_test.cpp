// SPDX-License-Identifier: GPL-3.0-or-later
// How many threads the passes start: never more than the processors the process may run on (a
// CPU set narrower than the machine, as taskset or a container gives), nor more than there are
// jobs, and at least one.
#include "worker_pool.h"

#include <sched.h>

#include <gtest/gtest.h>

#include <thread>

namespace quorvane {
namespace {

TEST(WorkerCount, FollowsTheProcessorsAllowedAndTheJobs) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
  const auto processors = static_cast<unsigned>(CPU_COUNT(&allowed));
  EXPECT_EQ(WorkerCount(0), 1U);
  EXPECT_EQ(WorkerCount(1), 1U);
  EXPECT_LE(WorkerCount(1000), processors);
  // On a thread allowed one processor alone (the mask is the thread's own).
  unsigned onOne = 0;
  std::thread narrowed([&] {
    int first = 0;
    while (!CPU_ISSET(first, &allowed)) {
      ++first;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    if (::sched_setaffinity(0, sizeof one, &one) == 0) {
      onOne = WorkerCount(1000);
    }
  });
  narrowed.join();
  EXPECT_EQ(onOne, 1U);
}

}  // namespace
}  // namespace quorvane
