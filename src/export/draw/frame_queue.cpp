/*
 * Passes frames between a drawing thread and a writer thread under one mutex and one condition
 * variable. A frame cycles through free_frame, push, next and recycle, moved at each step so that
 * one side holds it. The drawing must end with close or abandon, or next waits without end.
 */
#include "export/draw/frame_queue.h"

#include <algorithm>
#include <chrono>

namespace tessavolta {
namespace {

constexpr std::size_t kQueueBytes = std::size_t{16} << 20;
constexpr std::size_t kFewestSlots = 2;
constexpr std::size_t kMostSlots = 16;
// How long a wait for a free frame goes before it looks again at the stop.
constexpr std::chrono::milliseconds kStopPoll{50};

}  // namespace

// With zero slots free_frame could never make a frame and would wait until stopped.
FrameQueue::FrameQueue(std::size_t slots) : slots_(std::max<std::size_t>(slots, 1)) {}

std::optional<Yuv420> FrameQueue::free_frame(const std::atomic<bool>& stop) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (abandoned_ || stop.load(std::memory_order_acquire)) return std::nullopt;
    if (!free_.empty()) {
      Yuv420 frame = std::move(free_.back());
      free_.pop_back();
      return frame;
    }
    if (made_ < slots_) {
      ++made_;
      return Yuv420{};
    }
    changed_.wait_for(lock, kStopPoll);
  }
}

void FrameQueue::push(Yuv420 frame) {
  change([&] { drawn_.push_back(std::move(frame)); });
}

void FrameQueue::close() {
  change([&] { closed_ = true; });
}

std::optional<Yuv420> FrameQueue::next() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !drawn_.empty() || closed_ || abandoned_; });
  // After close the frames still queued are handed out first; abandon ends the writer at once.
  if (drawn_.empty() || abandoned_) return std::nullopt;
  Yuv420 frame = std::move(drawn_.front());
  drawn_.pop_front();
  return frame;
}

void FrameQueue::recycle(Yuv420 frame) {
  change([&] { free_.push_back(std::move(frame)); });
}

void FrameQueue::abandon() {
  change([&] {
    abandoned_ = true;
    drawn_.clear();
  });
}

std::size_t frame_queue_slots(std::uint32_t width, std::uint32_t height) {
  const std::size_t frame = std::max<std::size_t>(Yuv420::bytes(width, height), 1);
  // A 3840×2160 frame takes 12,441,600 bytes, so the division gives 1 and the clamp raises it to
  // 2.
  return std::clamp(kQueueBytes / frame, kFewestSlots, kMostSlots);
}

}  // namespace tessavolta
