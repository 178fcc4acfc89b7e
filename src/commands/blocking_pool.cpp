#include "commands/blocking_pool.h"

#include <algorithm>
#include <thread>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

namespace tessavolta {
namespace {

// Sized to the machine: jobs mostly wait on a child process, and several
// preview sounds are often asked for at once.
std::size_t pool_size() { return std::max<std::size_t>(4, std::thread::hardware_concurrency()); }

asio::thread_pool& pool() {
  // Never destroyed: destroying it would join threads that may be waiting on
  // a long tool run while the process exits.
  static auto* const instance = new asio::thread_pool(pool_size());
  return *instance;
}

}  // namespace

void post_blocking(BlockingJob job) { asio::post(pool(), std::move(job)); }

std::size_t blocking_pool_size() { return pool_size(); }

}  // namespace tessavolta
