#pragma once
// The pool for blocking work: every job of a task command (a batch probe, a
// preview sound, an export) runs on one of its threads, so the thread that
// delivers command calls never waits for a media tool on their behalf.

#include <cstddef>
#include <functional>

namespace tessavolta {

using BlockingJob = std::function<void()>;

// Queues a job; jobs start in the order posted as threads come free. The pool
// has a fixed number of threads, so a job must never wait for another job of
// this pool. It is created on first use and lives until the process ends:
// leaving never waits for a running tool.
void post_blocking(BlockingJob job);

// How many jobs can run at the same time.
std::size_t blocking_pool_size();

}  // namespace tessavolta
