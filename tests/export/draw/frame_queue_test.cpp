// Frames drawn ahead: the writer takes them in the order they were drawn,
// no more than the queue's slots ever exist, and either side's end frees
// the other.

#include "export/draw/frame_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

namespace tessavolta {
namespace {

TEST(FrameQueue, WriterTakesFramesInOrderFromAtMostItsSlots) {
  constexpr std::size_t kSlots = 3;
  constexpr int kFrames = 200;
  FrameQueue queue(kSlots);
  std::vector<int> written;
  std::set<const std::uint8_t*> buffers;
  std::thread writer([&] {
    while (auto frame = queue.next()) {
      written.push_back(frame->data[0] | frame->data[1] << 8);
      buffers.insert(frame->data.data());
      // A slow writer, now and then: the drawing waits for a free frame.
      if (written.size() % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      queue.recycle(std::move(*frame));
    }
  });
  const std::atomic<bool> stop{false};
  for (int i = 0; i < kFrames; ++i) {
    auto frame = queue.free_frame(stop);
    ASSERT_TRUE(frame);
    frame->data.resize(64);
    frame->data[0] = static_cast<std::uint8_t>(i & 0xff);
    frame->data[1] = static_cast<std::uint8_t>(i >> 8);
    queue.push(std::move(*frame));
  }
  queue.close();
  writer.join();
  ASSERT_EQ(written.size(), static_cast<std::size_t>(kFrames));
  for (int i = 0; i < kFrames; ++i) EXPECT_EQ(written[i], i);
  EXPECT_LE(buffers.size(), kSlots);
}

TEST(FrameQueue, AWriterThatGoesStopsTheDrawingAndAStopFreesAFullQueue) {
  const std::atomic<bool> go_on{false};
  {
    FrameQueue queue(2);
    auto first = queue.free_frame(go_on);
    ASSERT_TRUE(first);
    queue.push(std::move(*first));
    // The writer fails on its first frame; the drawing, waiting for a
    // free frame with every slot taken, is let go.
    std::thread writer([&] {
      ASSERT_TRUE(queue.next());
      queue.abandon();
      EXPECT_FALSE(queue.next());
    });
    auto second = queue.free_frame(go_on);
    if (second) queue.push(std::move(*second));
    EXPECT_FALSE(queue.free_frame(go_on));
    writer.join();
  }
  {
    FrameQueue queue(1);
    auto only = queue.free_frame(go_on);
    ASSERT_TRUE(only);
    queue.push(std::move(*only));
    std::atomic<bool> stop{false};
    std::thread stopper([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      stop.store(true);
    });
    EXPECT_FALSE(queue.free_frame(stop));
    stopper.join();
  }
}

TEST(FrameQueue, SlotsFollowTheFramesSize) {
  EXPECT_EQ(frame_queue_slots(1920, 1080), 5u);
  EXPECT_EQ(frame_queue_slots(3840, 2160), 2u);
  EXPECT_EQ(frame_queue_slots(7680, 4320), 2u);
  EXPECT_EQ(frame_queue_slots(1280, 720), 12u);
  EXPECT_EQ(frame_queue_slots(2, 2), 16u);
}

}  // namespace
}  // namespace tessavolta
