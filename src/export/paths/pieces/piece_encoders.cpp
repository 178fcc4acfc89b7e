#include "export/paths/pieces/piece_encoders.h"

#include <algorithm>
#include <cmath>

#include "export/tool/encode.h"

namespace tessavolta {

namespace {

// What one encoder run of a piece holds, per canvas pixel: the finished
// file's lookahead and reference frames, and one frame more for each of
// its threads (measured with libx264 medium at 1280 × 720 to 3840 × 2160).
constexpr double kEncoderBytesPerPixel = 200.0;
constexpr double kThreadBytesPerPixel = 12.0;
// The encoders' share of the export's memory; the feeds, the pictures
// being made, the sound and this process take the rest. One encoder always
// runs, however large the canvas.
constexpr double kPiecesMemoryBudget = 1.15 * 1024 * 1024 * 1024;
constexpr std::size_t kMostAtOnce = 12;
constexpr unsigned kMostThreads = 16;

double encoder_bytes(const OutputDimensions& dims, unsigned threads) {
  return (kEncoderBytesPerPixel + kThreadBytesPerPixel * threads) * static_cast<double>(dims.width) *
         static_cast<double>(dims.height);
}

bool within_budget(const OutputDimensions& dims, std::size_t at_once, unsigned threads) {
  return static_cast<double>(at_once) * encoder_bytes(dims, threads) <= kPiecesMemoryBudget;
}

// Threads enough for each of `at_once` encoders that together they keep
// every processor busy while some of them wait for frames: half as many
// again as there are processors, as the encoder itself would take alone.
unsigned threads_each(unsigned processors, std::size_t at_once) {
  const auto wanted =
      static_cast<unsigned>((3 * static_cast<std::size_t>(processors) + 2 * at_once - 1) / (2 * at_once));
  return std::clamp(wanted, 1u, kMostThreads);
}

}  // namespace

PieceEncoders piece_encoders(const std::optional<std::string>& workers, std::optional<unsigned> processors,
                             const OutputDimensions& dims, std::size_t pieces) {
  pieces = std::max<std::size_t>(pieces, 1);
  std::optional<std::uint64_t> asked;
  if (workers) asked = parse_count_text(*workers);
  if (asked) {
    // A count of encoders that the user set is a count of processors: one
    // thread each.
    auto at_once = std::min(static_cast<std::size_t>(std::max<std::uint64_t>(*asked, 1)), pieces);
    while (at_once > 1 && !within_budget(dims, at_once, 1)) --at_once;
    return {at_once, 1};
  }
  const unsigned cpus = processors && *processors > 0 ? *processors : 1;
  // As many encoders as fit, up to half the processors plus one; on a large
  // canvas fewer, with more threads each.
  for (std::size_t at_once = std::min({std::size_t{cpus / 2 + 1}, kMostAtOnce, pieces}); at_once > 1; --at_once) {
    const unsigned threads = threads_each(cpus, at_once);
    if (within_budget(dims, at_once, threads)) return {at_once, threads};
  }
  return {1, threads_each(cpus, 1)};
}

PieceEncoders piece_encoders(const OutputDimensions& dims, std::size_t pieces) {
  return piece_encoders(read_env_text("SLIDESHOW_EXPORT_WORKERS"), available_processors(), dims, pieces);
}

}  // namespace tessavolta
