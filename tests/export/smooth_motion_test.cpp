// A slow zoom must move the picture on every frame, below a pixel at a
// time, along the path the geometry gives: a marker photo is zoomed from
// 1.0 to 1.1 over 5 s and the marker is tracked frame by frame.

#include <gtest/gtest.h>

#include <cmath>

#include "export/filtergraph.h"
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

TEST(SmoothMotion, ASlowZoomMovesTheMarkerOnEveryFrameAlongItsPath) {
  t::TempDir dir;
  const int sw = 1600, sh = 900, side = 40;
  const double mx = 0.75 * sw, my = 0.30 * sh;
  const std::string still = dir.file("marker.png");
  t::make_still(still, sw, sh, {t::grey(kBackground), mx, my, side});

  VideoSegmentInput seg;
  seg.clip_id = "c";
  seg.asset_id = "a";
  seg.timeline_end_ms = 5000;
  seg.transform.mode = "kenBurns";
  seg.transform.ken_burns = KenBurnsParamsInput{{1.0, 0.5, 0.5}, {1.1, 0.5, 0.5}, "linear"};
  ExportAssetInput asset;
  asset.asset_id = "a";
  asset.kind = "image";
  asset.path = still;
  asset.width = sw;
  asset.height = sh;

  auto inputs = build_video_inputs({seg}, {asset}, OutputDimensions{kFps, kW, kH});
  ASSERT_TRUE(inputs.ok());
  std::vector<std::string> statements = inputs->statements;
  auto pad = build_video_chain(statements, {seg}, inputs->labels, kFps);
  const std::string out = dir.file("zoom.mkv");
  const ProcessOutput run =
      t::render(inputs->input_args, join_statements(statements), pad.value(), std::nullopt, kFps, 5.0, out);
  ASSERT_TRUE(run.status.success()) << run.err;
  const t::GrayFrames frames = t::read_gray_frames(out, kW, kH);
  ASSERT_EQ(frames.frames.size(), 150u);

  // The ideal path: the marker's centre scaled with the picture about the
  // canvas centre (pans 0.5), frame n at progress n / 149.
  const FitGeometry fit = make_fit_geometry(kW, kH, sw, sh);
  auto ideal = [&](std::size_t n) {
    const double s = 1.0 + 0.1 * static_cast<double>(n) / 149.0;
    const FramingPlacement p = place_keyframe({s, 0.5, 0.5}, fit);
    // Pixel centres: the marker's centre (mx, my) in stored pixels covers
    // [mx - side/2, mx + side/2), whose middle is at mx in continuous
    // coordinates, or mx - 0.5 as a pixel index.
    return std::pair{p.picture.x + mx * p.picture.w / sw - 0.5, p.picture.y + my * p.picture.h / sh - 0.5};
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
  RecordProperty("rms_error_px", std::to_string(std::sqrt(sq / frames.frames.size())));
}

}  // namespace
}  // namespace tessavolta
