#include "commands/blocking_pool.h"

#include <algorithm>
#include <thread>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

namespace tessavolta {
namespace {

// Sized to the machine: jobs mostly wait on a child process. The sound lane
// serves the windows at the playheads of a few sounds, the one each plays in
// and the one after.
std::size_t pool_size(BlockingLane lane) {
  if (lane == BlockingLane::Sound) return 4;
  return std::max<std::size_t>(4, std::thread::hardware_concurrency());
}

asio::thread_pool& make_pool(BlockingLane lane) {
  // Never destroyed: destroying it would join threads that may be waiting on
  // a long tool run while the process exits.
  return *new asio::thread_pool(pool_size(lane));
}

asio::thread_pool& pool(BlockingLane lane) {
  static asio::thread_pool& media = make_pool(BlockingLane::Media);
  static asio::thread_pool& sound = make_pool(BlockingLane::Sound);
  return lane == BlockingLane::Sound ? sound : media;
}

}  // namespace

void post_blocking(BlockingJob job, BlockingLane lane) { asio::post(pool(lane), std::move(job)); }

std::size_t blocking_pool_size(BlockingLane lane) { return pool_size(lane); }

}  // namespace tessavolta
