#include "export/draw/frame_blend.h"

#include <algorithm>

namespace tessavolta {
namespace {

// The share of the clip before on frame k, as xfade counts it: single
// precision, from 1 down.
float from_share(std::uint64_t k, std::uint64_t frames) {
  return std::clamp(1.f - static_cast<float>(k) / static_cast<float>(frames), 0.f, 1.f);
}

// Eight floats at a time where the processor has them: the same products
// and sums as four at a time (no fused multiply-add), so the same bytes.
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target_clones("avx2", "default")))
#endif
void fade(std::uint8_t* a, const std::uint8_t* b, std::size_t n, float share) {
  const float other = 1.f - share;
  // Truncated like xfade's store of its float mix.
  for (std::size_t i = 0; i < n; ++i)
    a[i] = static_cast<std::uint8_t>(static_cast<float>(a[i]) * share + static_cast<float>(b[i]) * other);
}

// The edge moves from the right to the left: samples right of it show the
// clip after. A chroma sample whose two luma columns straddle the edge
// takes the mean of both sides, as its 4:4:4 pair would average.
void wipe_left(Yuv420& from, const Yuv420& to, float share) {
  const std::uint32_t w = from.width, h = from.height;
  const auto edge = static_cast<std::int64_t>(static_cast<float>(w) * share);
  std::uint8_t* a = from.data.data();
  const std::uint8_t* b = to.data.data();
  const std::size_t first_after = static_cast<std::size_t>(std::clamp<std::int64_t>(edge + 1, 0, w));
  for (std::uint32_t y = 0; y < h; ++y, a += w, b += w) std::copy(b + first_after, b + w, a + first_after);
  const std::uint32_t cw = w / 2, ch = h / 2;
  for (int plane = 0; plane < 2; ++plane) {
    for (std::uint32_t y = 0; y < ch; ++y, a += cw, b += cw) {
      for (std::uint32_t c = 0; c < cw; ++c) {
        const std::int64_t left = 2 * static_cast<std::int64_t>(c);
        if (left > edge) {
          a[c] = b[c];
        } else if (left + 1 > edge) {
          a[c] = static_cast<std::uint8_t>((a[c] + b[c] + 1) / 2);
        }
      }
    }
  }
}

}  // namespace

void blend_frames(Yuv420& from, const Yuv420& to, const std::string& kind, std::uint64_t k, std::uint64_t frames,
                  RowTeam* team) {
  if (frames == 0 || from.data.size() != to.data.size()) return;
  const float share = from_share(k, frames);
  if (kind == "wipeleft") {
    wipe_left(from, to, share);
    return;
  }
  // A dissolve mixes every sample alike: the team takes the frame in bands
  // of whole lines of its luma width.
  const std::size_t line = std::max<std::uint32_t>(from.width, 1);
  const auto lines = static_cast<std::uint32_t>((from.data.size() + line - 1) / line);
  split_rows(team, lines, [&](std::uint32_t begin, std::uint32_t end, unsigned) {
    const std::size_t first = begin * line, last = std::min(from.data.size(), end * line);
    if (first < last) fade(from.data.data() + first, to.data.data() + first, last - first, share);
  });
}

}  // namespace tessavolta
