#include "export/paths/pieces/piece_encoders.h"

#include <algorithm>
#include <cmath>

#include "export/tool/encode.h"

namespace tessavolta {

namespace {

// Memory, not processors, limits how many pieces are encoded at once on a
// large canvas: each encoder (the finished file's lookahead, its frame
// threads) holds about this many bytes per canvas pixel, measured at
// 1920 × 1080, and all of them together stay within the budget.
constexpr double kPieceBytesPerPixel = 230.0;
constexpr double kPiecesMemoryBudget = 2.75 * 1024 * 1024 * 1024;
constexpr std::size_t kMostAtOnce = 12;
constexpr unsigned kEncoderThreads = 2;

std::size_t pieces_in_memory(const OutputDimensions& dims) {
  const double per_piece = kPieceBytesPerPixel * static_cast<double>(dims.width) * static_cast<double>(dims.height);
  return static_cast<std::size_t>(std::max(1.0, std::floor(kPiecesMemoryBudget / per_piece)));
}

}  // namespace

PieceEncoders piece_encoders(const std::optional<std::string>& workers, std::optional<unsigned> processors,
                             const OutputDimensions& dims) {
  std::optional<std::uint64_t> asked;
  if (workers) asked = parse_count_text(*workers);
  if (asked) {
    // A count of encoders that the user set is a count of processors: one
    // thread each.
    const auto at_once = static_cast<std::size_t>(std::max<std::uint64_t>(*asked, 1));
    return {std::min(at_once, pieces_in_memory(dims)), 1};
  }
  const std::size_t at_once =
      processors && *processors > 0 ? std::min<std::size_t>(*processors / 2 + 1, kMostAtOnce) : 1;
  return {std::min(at_once, pieces_in_memory(dims)), kEncoderThreads};
}

PieceEncoders piece_encoders(const OutputDimensions& dims) {
  return piece_encoders(read_env_text("SLIDESHOW_EXPORT_WORKERS"), available_processors(), dims);
}

}  // namespace tessavolta
