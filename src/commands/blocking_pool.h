#pragma once
// The pools for blocking work: every job of a task command (a batch probe, a
// preview sound, an export) runs on one of their threads, so the thread that
// delivers command calls never waits for a media tool on their behalf.

#include <cstddef>
#include <functional>

namespace tessavolta {

using BlockingJob = std::function<void()>;

// Which pool a job waits in. The preview asks for stills and thumbnails by
// the hundred while it plays, each a tool run; a window of sound is wanted
// within a second of pressing play, so it has threads of its own and never
// queues behind them.
enum class BlockingLane {
  Media,
  Sound,
};

// Queues a job on `lane`; jobs of a lane start in the order posted as its
// threads come free. Each lane has a fixed number of threads, so a job must
// never wait for another job of these pools. They are created on first use
// and live until the process ends: leaving never waits for a running tool.
void post_blocking(BlockingJob job, BlockingLane lane = BlockingLane::Media);

// How many jobs of `lane` can run at the same time.
std::size_t blocking_pool_size(BlockingLane lane = BlockingLane::Media);

}  // namespace tessavolta
