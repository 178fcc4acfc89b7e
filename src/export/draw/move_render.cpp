#include "export/draw/move_render.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "export/graph/still_alpha.h"
#include "probe/picture_cost.h"

namespace tessavolta {
namespace {

// Limited-range black.
constexpr std::uint8_t kBlack[3] = {16, 128, 128};
constexpr int kSubBits = 8;
constexpr int kSub = 1 << kSubBits;

// Output sample c of an axis shows the picture (without border) at
// ((c + 0.5 - origin) × ratio - 0.5); a chroma sample at half of the luma
// sample 2c's position. Beyond the border every sample is black.
void axis_taps(std::vector<MoveTap>& taps, std::uint32_t count, double origin, double ratio, bool half,
               std::uint32_t size) {
  taps.resize(count);
  const auto last = static_cast<std::int64_t>(size);  // the first of the two black samples after
  for (std::uint32_t c = 0; c < count; ++c) {
    const double luma_sample = half ? 2.0 * c : static_cast<double>(c);
    std::int64_t q = std::llrint(((luma_sample + 0.5 - origin) * ratio - 0.5) * kSub);
    if (half) q >>= 1;
    std::int64_t i = q >> kSubBits;
    auto w = static_cast<std::uint32_t>(q & (kSub - 1));
    if (i < -1) i = -1, w = 0;
    if (i > last) i = last, w = 0;
    taps[c] = {static_cast<std::uint32_t>(i + 1), w};
  }
}

}  // namespace

bool drawn_here(const VideoSegmentInput& /*segment*/, const ExportAssetInput& asset, std::uint32_t /*canvas_w*/,
                std::uint32_t /*canvas_h*/) {
  return asset.kind != "video";
}

MovePlan plan_move(const VideoSegmentInput& segment, const ExportAssetInput& asset, std::uint32_t canvas_w,
                   std::uint32_t canvas_h, double fps, double seconds, const SegmentFrames& frames) {
  const Motion motion = resolve_transform_motion(segment.transform);
  MovePlan plan;
  plan.fit = segment_fit_geometry(asset, segment.transform, canvas_w, canvas_h);
  plan.from = motion.from;
  plan.to = motion.to;
  plan.span = static_cast<double>(std::max<std::uint64_t>(move_frame_span(fps, seconds), 1));
  plan.canvas_w = std::max<std::uint32_t>(canvas_w & ~1u, 2);
  plan.canvas_h = std::max<std::uint32_t>(canvas_h & ~1u, 2);
  plan.frames = frames;
  // A move that the clamp makes still is framed as a still.
  plan.held = held_still(segment, asset, canvas_w, canvas_h);
  if (plan.held) {
    plan.to = plan.from;
    plan.work_w = plan.canvas_w;
    plan.work_h = plan.canvas_h;
    return plan;
  }
  std::tie(plan.work_w, plan.work_h) = move_picture_size(plan.fit, plan.from, plan.to, plan.span, frames);
  plan.window = viewport_window(segment.transform, plan.canvas_w, plan.canvas_h);
  return plan;
}

namespace {

// The size the decoded picture must reach: the picture's own on the canvas.
std::pair<std::uint32_t, std::uint32_t> decoded_size_needed(const MovePlan& plan) {
  if (!plan.held) return {plan.work_w, plan.work_h};
  return move_picture_size(plan.fit, plan.from, plan.from, plan.span, {0, 1});
}

}  // namespace

std::string move_picture_filter(const MovePlan& plan, const VideoSegmentInput& segment, const ExportAssetInput& asset) {
  // A held still's frame is framed once, by the stages its graph would
  // repeat on every frame.
  if (plan.held) {
    return held_still_filter(segment, asset, plan.canvas_w, plan.canvas_h, move_picture_reduction(plan, asset) > 0);
  }
  return build_leading_visual_filters(still_over_black_filters(asset.path), segment.transform.rotation_degrees) +
         kPictureScaleEntry + ",scale=" + std::to_string(plan.work_w) + ":" + std::to_string(plan.work_h) +
         ":flags=lanczos,format=yuv420p";
}

int move_picture_reduction(const MovePlan& plan, const ExportAssetInput& asset) {
  if (!named_for_reduced_decode(asset.path) || !asset.width || !asset.height) return 0;
  const std::uint32_t w = *asset.width, h = *asset.height;
  // The decoded picture is turned (by its orientation and the clip's
  // quarter turns) before it is scaled: its stored sides answer for the
  // turned picture's sides, crossed when the turn swaps them.
  const bool crossed = plan.fit.rw == h && plan.fit.rh == w && w != h;
  const bool straight = plan.fit.rw == w && plan.fit.rh == h;
  if (!crossed && !straight) return 0;
  const auto [need_w, need_h] = decoded_size_needed(plan);
  return crossed ? picture_reduction(w, h, need_h, need_w) : picture_reduction(w, h, need_w, need_h);
}

MovePicture prepare_move_picture(const Yuv420& picture) {
  MovePicture out;
  const std::uint32_t w[3] = {picture.width, picture.width / 2, picture.width / 2};
  const std::uint32_t h[3] = {picture.height, picture.height / 2, picture.height / 2};
  std::size_t offset = 0;
  for (int p = 0; p < 3; ++p) {
    MovePicture::Plane& plane = out.planes[p];
    plane.width = w[p] + 3;
    plane.height = h[p] + 3;
    plane.samples.assign(static_cast<std::size_t>(plane.width) * plane.height, kBlack[p]);
    for (std::uint32_t y = 0; y < h[p]; ++y) {
      if (offset + w[p] > picture.data.size()) break;
      std::memcpy(&plane.samples[static_cast<std::size_t>(y + 1) * plane.width + 1], &picture.data[offset], w[p]);
      offset += w[p];
    }
  }
  return out;
}

namespace {

// The output samples [begin, end) whose taps reach the picture; the others
// take only border samples, which are black.
struct Reach {
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
};
Reach reach_of(const std::vector<MoveTap>& taps, std::uint32_t size) {
  auto black = [size](const MoveTap& t) { return (t.index == 0 && t.weight == 0) || t.index > size; };
  Reach r{0, static_cast<std::uint32_t>(taps.size())};
  while (r.begin < r.end && black(taps[r.begin])) ++r.begin;
  while (r.end > r.begin && black(taps[r.end - 1])) --r.end;
  return r;
}

// A held still's frame is its picture, without the border.
void copy_held_frame(const MovePicture& picture, std::uint32_t W, std::uint32_t H, std::uint8_t* out) {
  for (int p = 0; p < 3; ++p) {
    const std::uint32_t ow = p > 0 ? W / 2 : W, oh = p > 0 ? H / 2 : H;
    const MovePicture::Plane& src = picture.planes[p];
    for (std::uint32_t y = 0; y < oh; ++y) {
      std::uint8_t* line = out + static_cast<std::size_t>(y) * ow;
      if (y + 3 > src.height || ow + 3 > src.width) {
        std::memset(line, kBlack[p], ow);
        continue;
      }
      std::memcpy(line, &src.samples[static_cast<std::size_t>(y + 1) * src.width + 1], ow);
    }
    out += static_cast<std::size_t>(ow) * oh;
  }
}

// How many of the two luma samples under chroma sample c lie in [begin, end).
std::uint32_t covered(std::uint32_t c, std::uint32_t begin, std::uint32_t end) {
  return static_cast<std::uint32_t>(2 * c >= begin && 2 * c < end) +
         static_cast<std::uint32_t>(2 * c + 1 >= begin && 2 * c + 1 < end);
}

// Black outside the window, as the graph's mask leaves the frame: exact in
// luma; a chroma sample that the window's edge splits keeps the share of
// its colour that the edge's 4:2:0 average would.
void mask_to_window(const Viewport& window, std::uint32_t W, std::uint32_t H, std::uint8_t* out) {
  const std::uint32_t x1 = window.x + window.width, y1 = window.y + window.height;
  for (std::uint32_t y = 0; y < H; ++y) {
    std::uint8_t* line = out + static_cast<std::size_t>(y) * W;
    if (y < window.y || y >= y1 || window.width == 0) {
      std::memset(line, kBlack[0], W);
      continue;
    }
    std::memset(line, kBlack[0], std::min(window.x, W));
    if (x1 < W) std::memset(line + x1, kBlack[0], W - x1);
  }
  out += static_cast<std::size_t>(W) * H;
  const std::uint32_t cw = W / 2, ch = H / 2;
  for (int p = 1; p < 3; ++p) {
    for (std::uint32_t y = 0; y < ch; ++y) {
      const std::uint32_t down = covered(y, window.y, y1);
      std::uint8_t* line = out + static_cast<std::size_t>(y) * cw;
      for (std::uint32_t x = 0; x < cw; ++x) {
        const std::uint32_t share = down * covered(x, window.x, x1);  // in quarters
        if (share == 4) continue;
        const int v = line[x] - kBlack[p];
        line[x] = static_cast<std::uint8_t>(kBlack[p] + (v * static_cast<int>(share) + (v < 0 ? -2 : 2)) / 4);
      }
    }
    out += static_cast<std::size_t>(cw) * ch;
  }
}

// The source samples one plane's lines interpolate: the columns
// [from_col, from_col + reach) of the bordered plane.
struct LineSource {
  const std::uint8_t* samples;
  std::uint32_t stride;
  std::uint32_t from_col;
  std::uint32_t reach;
};

// A line's interpolation across, as the loop over it reads it: for output
// sample c, the first of its two blended samples and the pair of weights
// (first, second) side by side.
struct AcrossTaps {
  const std::uint32_t* at;
  const std::int16_t* weights;
  std::uint32_t span;
};

void interpolate_across(const std::uint16_t* blended, const AcrossTaps& taps, std::uint8_t* line) {
  constexpr std::uint32_t kRound = 1u << (2 * kSubBits - 1);
  std::size_t c = 0;
#if defined(__SSE2__)
  // Four samples at a time, each a multiply-add of a pair of 16-bit
  // samples by its pair of weights. The multiply is signed: the samples are
  // taken less 32768, and since the weights sum to 256, adding 256 × 32768
  // back gives the same sum as the unsigned one.
  const __m128i flip = _mm_set1_epi32(static_cast<int>(0x80008000u));
  const __m128i bias = _mm_set1_epi32(static_cast<int>((static_cast<std::uint32_t>(kSub) << 15) + kRound));
  auto pair = [&](std::size_t k) {
    std::int32_t v;
    std::memcpy(&v, blended + taps.at[k], sizeof v);
    return v;
  };
  auto four = [&](std::size_t k) {
    const __m128i v = _mm_xor_si128(_mm_set_epi32(pair(k + 3), pair(k + 2), pair(k + 1), pair(k)), flip);
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(taps.weights + 2 * k));
    return _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(v, w), bias), 2 * kSubBits);
  };
  for (; c + 8 <= taps.span; c += 8) {
    const __m128i words = _mm_packs_epi32(four(c), four(c + 4));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(line + c), _mm_packus_epi16(words, words));
  }
#endif
  for (; c < taps.span; ++c) {
    const std::uint16_t* v = blended + taps.at[c];
    line[c] = static_cast<std::uint8_t>((static_cast<std::uint32_t>(taps.weights[2 * c]) * v[0] +
                                         static_cast<std::uint32_t>(taps.weights[2 * c + 1]) * v[1] + kRound) >>
                                        (2 * kSubBits));
  }
}

// One output line: its two source rows blended first, over the columns its
// taps reach, then interpolated across that one row. The blend runs over
// contiguous samples, and the gather across once per line. Both weights
// multiply whole samples, so the sum and its one rounding are those of
// interpolating across first. Everything the loops read is a value here:
// the byte stores into the line could otherwise alias a captured pointer
// and make it reload on every sample.
void draw_line(const LineSource& source, MoveTap down, const AcrossTaps& across, std::uint16_t* blended,
               std::uint8_t* line) {
  const std::uint8_t* a = source.samples + static_cast<std::size_t>(down.index) * source.stride + source.from_col;
  const std::uint8_t* b = a + source.stride;
  const std::uint32_t reach = source.reach;
  const auto wa = static_cast<std::uint16_t>(kSub - down.weight), wb = static_cast<std::uint16_t>(down.weight);
  for (std::uint32_t c = 0; c < reach; ++c) blended[c] = static_cast<std::uint16_t>(wa * a[c] + wb * b[c]);
  interpolate_across(blended, across, line);
}

void draw_moved_frame(const MovePicture& picture, const MovePlan& plan, std::uint64_t i, std::uint8_t* out,
                      MoveScratch& scratch, RowTeam* team) {
  const std::uint32_t W = plan.canvas_w, H = plan.canvas_h;
  const FramingPlacement placed =
      place_keyframe(move_keyframe_at(plan.from, plan.to, plan.span, plan.frames.first + i), plan.fit);
  const Rect& pic = placed.picture;
  const double ratio_x = pic.w > 0.0 ? plan.work_w / pic.w : 0.0;
  const double ratio_y = pic.h > 0.0 ? plan.work_h / pic.h : 0.0;

  std::vector<MoveTap>& cols = scratch.cols;
  std::vector<MoveTap>& lines = scratch.lines;
  for (int p = 0; p < 3; ++p) {
    const bool half = p > 0;
    const std::uint32_t ow = half ? W / 2 : W, oh = half ? H / 2 : H;
    const MovePicture::Plane& src = picture.planes[p];
    axis_taps(cols, ow, pic.x, ratio_x, half, src.width - 3);
    axis_taps(lines, oh, pic.y, ratio_y, half, src.height - 3);
    // Only the picture's own stretch is interpolated; the black around it
    // (the bars beside a portrait photo, the canvas a zoom-out leaves) is
    // filled, with the same values the interpolation would give.
    const Reach across = reach_of(cols, src.width - 3);
    const Reach down = reach_of(lines, src.height - 3);
    std::memset(out, kBlack[p], static_cast<std::size_t>(ow) * oh);
    if (across.begin >= across.end || down.begin >= down.end) {
      out += static_cast<std::size_t>(ow) * oh;
      continue;
    }
    const std::uint32_t span = across.end - across.begin;
    const MoveTap* taps = cols.data() + across.begin;
    const std::uint32_t from_col = taps[0].index;
    const std::uint32_t reach = taps[span - 1].index + 2 - from_col;
    scratch.rows.resize(static_cast<std::size_t>(reach) * (team ? team->members() : 1));
    const LineSource source{src.samples.data(), src.width, from_col, reach};
    scratch.across_at.resize(span);
    scratch.across_weights.resize(2 * static_cast<std::size_t>(span));
    for (std::size_t c = 0; c < span; ++c) {
      scratch.across_at[c] = taps[c].index - from_col;
      scratch.across_weights[2 * c] = static_cast<std::int16_t>(kSub - taps[c].weight);
      scratch.across_weights[2 * c + 1] = static_cast<std::int16_t>(taps[c].weight);
    }
    const AcrossTaps across_taps{scratch.across_at.data(), scratch.across_weights.data(), span};
    const MoveTap* line_taps = lines.data();
    std::uint8_t* const plane_out = out + across.begin;
    std::uint16_t* const rows = scratch.rows.data();
    const std::uint32_t first_line = down.begin;
    split_rows(team, down.end - down.begin, [=](std::uint32_t begin, std::uint32_t end, unsigned member) {
      std::uint16_t* blended = rows + static_cast<std::size_t>(reach) * member;
      for (std::uint32_t y = first_line + begin; y < first_line + end; ++y) {
        draw_line(source, line_taps[y], across_taps, blended, plane_out + static_cast<std::size_t>(y) * ow);
      }
    });
    out += static_cast<std::size_t>(ow) * oh;
  }
}

}  // namespace

void render_move_frame(const MovePicture& picture, const MovePlan& plan, std::uint64_t i, Yuv420& frame,
                       MoveScratch& scratch, RowTeam* team) {
  const std::uint32_t W = plan.canvas_w, H = plan.canvas_h;
  frame.width = W;
  frame.height = H;
  frame.data.resize(Yuv420::bytes(W, H));
  if (plan.held) {
    copy_held_frame(picture, W, H, frame.data.data());
    return;
  }
  draw_moved_frame(picture, plan, i, frame.data.data(), scratch, team);
  if (plan.window) mask_to_window(*plan.window, W, H, frame.data.data());
}

}  // namespace tessavolta
