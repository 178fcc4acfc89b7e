// A slow zoom must move the picture on every frame, below a pixel at a
// time, along the path the geometry gives: a marker photo is zoomed from
// 1.0 to 1.1 over 5 s and the marker is tracked frame by frame, both as
// ffmpeg's graph draws the move and as this process draws it.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "export/draw/move_feed.h"
#include "export/draw/move_render.h"
#include "export/graph/filtergraph.h"
#include "support/media.h"

namespace tessavolta {
namespace {

namespace t = tessavolta::testing;

constexpr int kW = 640, kH = 360, kBackground = 60;
constexpr double kFps = 30.0;

// The marker's centre by its brightness above the background: unlike a
// thresholded centroid it moves continuously with the picture.
std::pair<double, double> weighted_centroid(const t::GrayFrames& f, std::size_t frame) {
  double sum = 0, sx = 0, sy = 0;
  const auto& px = f.frames[frame];
  for (int y = 0; y < f.height; ++y) {
    for (int x = 0; x < f.width; ++x) {
      const double w = std::max(0.0, static_cast<double>(px[y * f.width + x]) - (kBackground + 20));
      sum += w;
      sx += w * x;
      sy += w * y;
    }
  }
  return {sx / sum, sy / sum};
}

// The marker photo, its clip and its asset.
struct MarkerMove {
  static constexpr int sw = 1600, sh = 900, side = 40;
  static constexpr double mx = 0.75 * sw, my = 0.30 * sh;
  VideoSegmentInput seg;
  ExportAssetInput asset;

  explicit MarkerMove(const std::string& still) {
    t::make_still(still, sw, sh, {t::grey(kBackground), mx, my, side});
    seg.clip_id = "c";
    seg.asset_id = "a";
    seg.timeline_end_ms = 5000;
    seg.transform.mode = "kenBurns";
    seg.transform.ken_burns = KenBurnsParamsInput{{1.0, 0.5, 0.5}, {1.1, 0.5, 0.5}, "linear"};
    asset.asset_id = "a";
    asset.kind = "image";
    asset.path = still;
    asset.width = sw;
    asset.height = sh;
  }
};

// The move as ffmpeg's graph draws it (the single pass and the segments).
t::GrayFrames graph_frames(const MarkerMove& m, t::TempDir& dir) {
  auto inputs = build_video_inputs({m.seg}, {m.asset}, OutputDimensions{kFps, kW, kH});
  EXPECT_TRUE(inputs.ok());
  std::vector<std::string> statements = inputs->statements;
  auto pad = build_video_chain(statements, {m.seg}, inputs->labels, kFps);
  const std::string out = dir.file("zoom.mkv");
  const ProcessOutput run =
      t::render(inputs->input_args, join_statements(statements), pad.value(), std::nullopt, kFps, 5.0, out);
  EXPECT_TRUE(run.status.success()) << run.err;
  return t::read_gray_frames(out, kW, kH);
}

// The move as this process draws it for the pieces: the picture scaled once
// by ffmpeg, every frame drawn from it.
t::GrayFrames drawn_frames(const MarkerMove& m, t::TempDir& dir) {
  const SegmentFrames frames = whole_segment_frames(kFps, 5.0);
  const MovePlan plan = plan_move(m.seg, m.asset, kW, kH, kFps, 5.0, frames);
  const MoveLayer layer = make_move_layer(plan, m.seg, m.asset, dir.path(), "zoom");
  const auto made = run_process("ffmpeg", ffmpeg_arguments(layer.picture_command));
  EXPECT_TRUE(made && made->status.success()) << (made ? made->err : "ffmpeg did not start");
  std::ifstream in(layer.picture, std::ios::binary);
  Yuv420 picture{plan.work_w, plan.work_h, {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}};
  EXPECT_EQ(picture.data.size(), Yuv420::bytes(plan.work_w, plan.work_h));
  const MovePicture prepared = prepare_move_picture(picture);
  // The frames go the way the encoder takes them, and are read back like
  // the graph's.
  const std::string raw = dir.file("drawn.yuv");
  {
    std::ofstream file(raw, std::ios::binary);
    Yuv420 frame;
    MoveScratch scratch;
    for (std::uint64_t i = 0; i < frames.count; ++i) {
      render_move_frame(prepared, plan, i, frame, scratch);
      file.write(reinterpret_cast<const char*>(frame.data.data()), static_cast<std::streamsize>(frame.data.size()));
    }
  }
  const std::string out = dir.file("drawn.mkv");
  std::vector<std::string> args;
  append_move_feed_input(args, MoveFeed{{MoveLayer{plan, {}, {}, 0, 0, "fade", {}, 0, {}}}, raw}, kFps);
  const ProcessOutput run =
      t::render(args, move_feed_statement(0, "vseg0", kFps), "vseg0", std::nullopt, kFps, 5.0, out);
  EXPECT_TRUE(run.status.success()) << run.err;
  return t::read_gray_frames(out, kW, kH);
}

struct Drawing {
  const char* name;
  t::GrayFrames (*frames)(const MarkerMove&, t::TempDir&);
};
void PrintTo(const Drawing& d, std::ostream* os) { *os << d.name; }

class SmoothMotion : public ::testing::TestWithParam<Drawing> {};

TEST_P(SmoothMotion, ASlowZoomMovesTheMarkerOnEveryFrameAlongItsPath) {
  t::TempDir dir;
  const MarkerMove m(dir.file("marker.png"));
  const t::GrayFrames frames = GetParam().frames(m, dir);
  ASSERT_EQ(frames.frames.size(), 150u);

  // The ideal path: the marker's centre scaled with the picture about the
  // canvas centre (pans 0.5), frame n at progress n / 149.
  const FitGeometry fit = make_fit_geometry(kW, kH, m.sw, m.sh);
  auto ideal = [&](std::size_t n) {
    const double s = 1.0 + 0.1 * static_cast<double>(n) / 149.0;
    const FramingPlacement p = place_keyframe({s, 0.5, 0.5}, fit);
    // Pixel centres: the marker's centre (mx, my) in stored pixels covers
    // [mx - side/2, mx + side/2), whose middle is at mx in continuous
    // coordinates, or mx - 0.5 as a pixel index.
    return std::pair{p.picture.x + m.mx * p.picture.w / m.sw - 0.5, p.picture.y + m.my * p.picture.h / m.sh - 0.5};
  };
  // The offset between measured and ideal is the same on every frame (the
  // marker's drawing), so the path is compared after the first frame's
  // offset is taken out; the offset itself stays well below a pixel.
  const auto first = weighted_centroid(frames, 0);
  const double ox = first.first - ideal(0).first, oy = first.second - ideal(0).second;
  EXPECT_LT(std::abs(ox), 0.75);
  EXPECT_LT(std::abs(oy), 0.75);
  double sq = 0;
  auto previous = first;
  for (std::size_t n = 0; n < frames.frames.size(); ++n) {
    const auto c = weighted_centroid(frames, n);
    const auto e = ideal(n);
    const double dx = c.first - ox - e.first, dy = c.second - oy - e.second;
    sq += dx * dx + dy * dy;
    EXPECT_LT(std::hypot(dx, dy), 0.1) << "frame " << n;
    if (n > 0) {
      // The ideal step is about 0.03 px right and 0.007 px up per frame.
      const auto pe = ideal(n - 1);
      const double step = e.first - pe.first;
      EXPECT_GT(c.first - previous.first, 0.25 * step) << "frame " << n << " stands still";
    }
    previous = c;
  }
  RecordProperty("rms_error_px", std::to_string(std::sqrt(sq / static_cast<double>(frames.frames.size()))));
}

INSTANTIATE_TEST_SUITE_P(Both, SmoothMotion,
                         ::testing::Values(Drawing{"graph", graph_frames}, Drawing{"drawn", drawn_frames}),
                         [](const auto& info) { return std::string(info.param.name); });

// Both ways of drawing a clip give the same picture, frame by frame: the
// same geometry and the same interpolation, apart from rounding; also for a
// turned photo whose move pans off centre and zooms out past the canvas, a
// still held at one framing (turned or not, from a JPEG decoded reduced),
// and crop insets that leave an odd-edged part of the canvas visible.
struct DrawingCase {
  const char* name;
  std::optional<std::int32_t> rotation;
  KenBurnsParamsInput move;
  std::optional<TransformKeyframeInput> held = std::nullopt;  // the framing of a static still
  std::optional<ViewportInsetsInput> insets = std::nullopt;
  const char* file = "marker.png";
};
void PrintTo(const DrawingCase& c, std::ostream* os) { *os << c.name; }

class MoveDrawing : public ::testing::TestWithParam<DrawingCase> {};

TEST_P(MoveDrawing, DrawnFramesMatchTheGraphsFrames) {
  const DrawingCase& c = GetParam();
  t::TempDir dir;
  MarkerMove m(dir.file(c.file));
  m.seg.transform.rotation_degrees = c.rotation;
  m.seg.transform.ken_burns = c.move;
  if (c.held) {
    m.seg.transform.mode = "static";
    m.seg.transform.static_keyframe = c.held;
    m.seg.transform.ken_burns.reset();
  }
  if (c.insets) {
    m.seg.transform.crop_enabled = true;
    m.seg.transform.viewport_insets = c.insets;
  }
  EXPECT_TRUE(drawn_here(m.seg, m.asset, kW, kH));
  const t::GrayFrames graph = graph_frames(m, dir);
  const t::GrayFrames drawn = drawn_frames(m, dir);
  ASSERT_EQ(graph.frames.size(), drawn.frames.size());
  for (std::size_t n = 0; n < graph.frames.size(); n += 7) {
    double total = 0;
    int worst = 0;
    for (std::size_t k = 0; k < graph.frames[n].size(); ++k) {
      const int d = std::abs(int(graph.frames[n][k]) - int(drawn.frames[n][k]));
      total += d;
      worst = std::max(worst, d);
    }
    EXPECT_LT(total / static_cast<double>(graph.frames[n].size()), 0.25) << "frame " << n;
    EXPECT_LE(worst, 16) << "frame " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Moves, MoveDrawing,
    ::testing::Values(
        DrawingCase{"slow_zoom", std::nullopt, {{1.0, 0.5, 0.5}, {1.1, 0.5, 0.5}, "linear"}},
        DrawingCase{"turned_pan_zoom_out", 90, {{1.6, 0.2, 0.8}, {0.8, 0.7, 0.3}, "linear"}},
        DrawingCase{"held", std::nullopt, {}, TransformKeyframeInput{1.2, 0.3, 0.6}},
        DrawingCase{"held_turned", 90, {}, TransformKeyframeInput{1.4, 0.7, 0.2}},
        DrawingCase{"held_reduced_jpeg", 270, {}, TransformKeyframeInput{0.9, 0.4, 0.5}, std::nullopt, "marker.jpg"},
        DrawingCase{"held_crop_insets",
                    std::nullopt,
                    {},
                    TransformKeyframeInput{1.0, 0.5, 0.5},
                    ViewportInsetsInput{0.1, 0.153, 0.05, 0.213}},
        DrawingCase{"moving_crop_insets",
                    std::nullopt,
                    {{1.0, 0.5, 0.5}, {1.1, 0.5, 0.5}, "linear"},
                    std::nullopt,
                    ViewportInsetsInput{0.13, 0.07, 0.11, 0.04}},
        DrawingCase{"clamped_still_crop_insets",
                    std::nullopt,
                    {{0.2, 0.5, 0.5}, {0.3, 0.5, 0.5}, "linear"},
                    std::nullopt,
                    ViewportInsetsInput{0.3, 0.0, 0.0, 0.0}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessavolta
