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
// One encoder alone takes as many as the encoder's own count where they fit
// (a show with video clips at 1920×1080 on 16 processors: 24 threads ran
// 3 % faster than 16, in 1.05 GiB instead of 0.85 for the encoder).
constexpr unsigned kMostThreadsAlone = 24;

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
unsigned threads_each(unsigned processors, std::size_t at_once, unsigned most = kMostThreads) {
  const auto wanted =
      static_cast<unsigned>((3 * static_cast<std::size_t>(processors) + 2 * at_once - 1) / (2 * at_once));
  return std::clamp(wanted, 1u, most);
}

}  // namespace

PieceEncoders piece_encoders(const std::optional<std::string>& workers, std::optional<unsigned> processors,
                             const OutputDimensions& dims, std::size_t pieces, bool fed_clips) {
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
  // canvas fewer, with more threads each. Where the threads that would keep
  // every processor busy do not fit, as few as together still take every
  // processor are tried before an encoder is given up: on 16 processors two
  // encoders of 8 threads at 1920×1080, where one of 16 kept only about five
  // processors busy. Not for a job that feeds video clips: each of its feeds
  // runs a clip's decode beside its encoder (about 150 MiB), which fewer
  // threads do not pay for; measured, two encoders of 8 threads took such a
  // show past 1.5 GiB.
  for (std::size_t at_once = std::min({std::size_t{cpus / 2 + 1}, kMostAtOnce, pieces}); at_once > 1; --at_once) {
    const unsigned wanted = threads_each(cpus, at_once);
    const unsigned fewest =
        fed_clips ? wanted : std::min(wanted, static_cast<unsigned>((cpus + at_once - 1) / at_once));
    for (unsigned threads = wanted; threads >= fewest; --threads) {
      if (within_budget(dims, at_once, threads)) return {at_once, threads};
    }
  }
  unsigned threads = threads_each(cpus, 1, kMostThreadsAlone);
  while (threads > kMostThreads && !within_budget(dims, 1, threads)) --threads;
  return {1, threads};
}

PieceEncoders piece_encoders(const OutputDimensions& dims, std::size_t pieces, bool fed_clips) {
  return piece_encoders(read_env_text("SLIDESHOW_EXPORT_WORKERS"), available_processors(), dims, pieces, fed_clips);
}

}  // namespace tessavolta
