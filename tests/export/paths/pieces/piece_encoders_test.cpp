// How many pieces are encoded at once, and with how many threads.

#include "export/paths/pieces/piece_encoders.h"

#include <gtest/gtest.h>

namespace tessavolta {
namespace {

// Threads enough that all encoders together keep every processor busy
// (half as many again as the processors), as many encoders as fit the
// memory budget: fewer with more threads each as the canvas grows.
TEST(PieceEncoders, SizedToTheCanvasSoThatEveryProcessorWorksWithinTheMemoryBudget) {
  struct Case {
    std::optional<std::string> workers;
    std::optional<unsigned> processors;
    std::uint32_t width, height;
    std::size_t at_once;
    unsigned threads;
    std::size_t pieces = SIZE_MAX;
    bool fed_clips = false;
  };
  const Case cases[] = {
      {std::nullopt, 8u, 1280, 720, 5, 3},  // half of 8, plus one
      {std::nullopt, 2u, 1280, 720, 2, 2},  //
      {std::nullopt, 1u, 1280, 720, 1, 2},  //
      {std::nullopt, std::nullopt, 1280, 720, 1, 2},
      {std::nullopt, 64u, 640, 360, 12, 8},    // never more than twelve
      {std::nullopt, 8u, 1920, 1080, 2, 6},    // 1080p: two fit the budget
      {std::nullopt, 16u, 1920, 1080, 2, 8},   // two fit with threads enough for every processor
      {std::nullopt, 16u, 3840, 2160, 1, 16},  // sixteen threads where more do not fit
      {std::nullopt, 16u, 1280, 720, 5, 5},    //
      {std::nullopt, 32u, 1920, 1080, 1, 24},  // two of sixteen threads do not fit; one alone takes 24
      {std::nullopt, 4u, 1920, 1080, 2, 3},    //
      {std::nullopt, 8u, 2560, 1440, 1, 12},   //
      {std::nullopt, 8u, 3840, 2160, 1, 12},   // 4K: one, with all processors
      {"3", 8u, 1280, 720, 3, 1},              // as many as asked, one thread each
      {"0", 8u, 1280, 720, 1, 1},              //
      {"+20", 8u, 640, 360, 20, 1},            //
      {"20", 8u, 1920, 1080, 2, 1},            // but within the budget
      {"4", 8u, 3840, 2160, 1, 1},             //
      {"many", 8u, 1280, 720, 5, 3},           // a value that is no count is not set
      {std::nullopt, 8u, 1280, 720, 2, 6, 2},  // fewer pieces than encoders: more threads each
      {std::nullopt, 8u, 1920, 1080, 1, 12, 1},
      {std::nullopt, 8u, 1920, 1080, 1, 12, 0},                // no piece: as for one
      {"3", 8u, 1280, 720, 2, 1, 2},                           // as asked, but not more than the pieces
      {std::nullopt, 16u, 1920, 1080, 1, 24, SIZE_MAX, true},  // with video clips, no fewer threads than wanted
      {std::nullopt, 16u, 2560, 1440, 1, 16, SIZE_MAX, true},  // one alone, up to 24 where they fit
      {std::nullopt, 8u, 1920, 1080, 2, 6, SIZE_MAX, true},    //
  };
  for (const Case& c : cases) {
    const PieceEncoders e =
        piece_encoders(c.workers, c.processors, OutputDimensions{30.0, c.width, c.height}, c.pieces, c.fed_clips);
    EXPECT_EQ(e.at_once, c.at_once) << c.workers.value_or("unset") << " " << c.processors.value_or(0) << " " << c.width;
    EXPECT_EQ(e.threads, c.threads) << c.workers.value_or("unset") << " " << c.processors.value_or(0) << " " << c.width;
  }
}

}  // namespace
}  // namespace tessavolta
