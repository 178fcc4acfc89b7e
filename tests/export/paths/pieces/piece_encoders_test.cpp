// How many pieces are encoded at once, and with how many threads.

#include "export/paths/pieces/piece_encoders.h"

#include <gtest/gtest.h>

namespace tessavolta {
namespace {

TEST(PieceEncoders, HalfTheProcessorsPlusOneOrAsManyAsAskedWithinTheMemoryBudget) {
  struct Case {
    std::optional<std::string> workers;
    std::optional<unsigned> processors;
    std::uint32_t width, height;
    std::size_t at_once;
    unsigned threads;
  };
  const Case cases[] = {
      {std::nullopt, 8u, 1280, 720, 5, 2},  // half of 8, plus one
      {std::nullopt, 2u, 1280, 720, 2, 2},  //
      {std::nullopt, 1u, 1280, 720, 1, 2},  //
      {std::nullopt, std::nullopt, 1280, 720, 1, 2},
      {std::nullopt, 64u, 640, 360, 12, 2},   // never more than twelve
      {std::nullopt, 16u, 1920, 1080, 6, 2},  // 1080p: six fit the budget
      {std::nullopt, 16u, 3840, 2160, 1, 2},  // 4K: one
      {"3", 8u, 1280, 720, 3, 1},             // as many as asked, one thread each
      {"0", 8u, 1280, 720, 1, 1},             //
      {"+20", 8u, 640, 360, 20, 1},           //
      {"20", 8u, 1920, 1080, 6, 1},           // but within the budget
      {"many", 8u, 1280, 720, 5, 2},          // a value that is no count is not set
  };
  for (const Case& c : cases) {
    const PieceEncoders e = piece_encoders(c.workers, c.processors, OutputDimensions{30.0, c.width, c.height});
    EXPECT_EQ(e.at_once, c.at_once) << c.workers.value_or("unset") << " " << c.processors.value_or(0) << " " << c.width;
    EXPECT_EQ(e.threads, c.threads);
  }
}

}  // namespace
}  // namespace tessavolta
