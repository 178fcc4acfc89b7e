#pragma once
// Frames drawn ahead of the encoder that reads them. A feed's drawing and
// its encoder went in step: the encoder takes a frame only as its threads
// free up, so a slow stretch of the drawing (a clip's run starting, a
// blend) left the encoder idle, and a quick one (a held still) left the
// drawing waiting for the encoder; at 1920×1080 with video clips each was
// about a third of the feed's time. The drawing thread fills the queue's
// frames while a writer thread hands the ones before them to the pipe, so
// each side waits only when the queue is full or empty. At most `slots`
// frames exist, reused once written.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "export/draw/move_render.h"

namespace tessavolta {

class FrameQueue {
 public:
  explicit FrameQueue(std::size_t slots);

  // A frame to draw into, once one is free; none when the writer has gone
  // or `stop` came first.
  std::optional<Yuv420> free_frame(const std::atomic<bool>& stop);
  // A drawn frame, for the writer.
  void push(Yuv420 frame);
  // No more frames: the writer ends once it has taken every one.
  void close();

  // The writer's next frame in drawing order; none at the end.
  std::optional<Yuv420> next();
  // A written frame, free to be drawn into again.
  void recycle(Yuv420 frame);
  // The writer can write no more: the drawing stops at its next frame.
  void abandon();

 private:
  // Makes a change under the lock, then wakes whoever waits on either side.
  template <typename Change>
  void change(Change&& make) {
    {
      std::lock_guard lock(mutex_);
      make();
    }
    changed_.notify_all();
  }

  const std::size_t slots_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Yuv420> drawn_;
  std::vector<Yuv420> free_;
  std::size_t made_ = 0;
  bool closed_ = false;
  bool abandoned_ = false;
};

// The slots of a feed's queue of frames of this size: as many as fit
// 16 MiB, from 2 to 16 (five at 1920×1080, two at 3840×2160).
std::size_t frame_queue_slots(std::uint32_t width, std::uint32_t height);

}  // namespace tessavolta
