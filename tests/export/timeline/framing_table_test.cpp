// The framing table in config/framing-cases.json holds the geometry that
// the preview paints. These tests hold the export to it: first the
// geometry itself, then the frames that ffmpeg renders from our graphs.

#include <gtest/gtest.h>

#include <fstream>

#include "export/graph/filtergraph.h"
#include "support/media.h"

namespace tessavolta {
namespace {

using nlohmann::json;
namespace t = tessavolta::testing;

// Makes the render lengths below whole numbers of frames: 0.2 s is 5 frames and 1.0 s is 25.
constexpr double kFps = 25.0;

const json& table() {
  // Parsed once on first use and kept until the program ends, because the test parameters are
  // pointers into this document. A missing file reads as empty input, which json::parse rejects by
  // throwing.
  static const json doc = [] {
    std::ifstream in(std::string(TESSAVOLTA_SOURCE_DIR) + "/config/framing-cases.json");
    return json::parse(in);
  }();
  return doc;
}

// Filled by position, so the order here must match the struct's fields.
TransformKeyframeInput keyframe(const json& k) { return {k["scale"], k["panX"], k["panY"]}; }

Rect rect(const json& r) { return {r["x"], r["y"], r["width"], r["height"]}; }

ExportAssetInput image_asset(const json& c, const std::string& path) {
  ExportAssetInput a;
  a.asset_id = "a";
  a.path = path;
  a.kind = "image";
  a.width = c["source"]["width"];
  a.height = c["source"]["height"];
  return a;
}

ImageTransformInput transform_of(const json& c) {
  ImageTransformInput t;
  t.rotation_degrees = c["rotationDegrees"].get<int>();
  // Entries under "cases" hold one keyframe and become a static transform; entries under "moves"
  // hold from and to and become a linear Ken Burns move.
  if (c.contains("keyframe")) {
    t.mode = "static";
    t.static_keyframe = keyframe(c["keyframe"]);
  } else {
    t.mode = "kenBurns";
    t.ken_burns = KenBurnsParamsInput{keyframe(c["from"]), keyframe(c["to"]), "linear"};
  }
  // Insets are set only together with the crop, so anything that reads viewport_insets depends on
  // cropEnabled in the table.
  if (c.value("cropEnabled", false)) {
    t.crop_enabled = true;
    const json& in = c["viewportInsets"];
    t.viewport_insets = ViewportInsetsInput{in["left"], in["right"], in["top"], in["bottom"]};
  }
  return t;
}

void expect_rect(const Rect& actual, const json& expected, double tolerance, const std::string& what) {
  const Rect e = rect(expected);
  EXPECT_NEAR(actual.x, e.x, tolerance) << what;
  EXPECT_NEAR(actual.y, e.y, tolerance) << what;
  EXPECT_NEAR(actual.w, e.w, tolerance) << what;
  EXPECT_NEAR(actual.h, e.h, tolerance) << what;
}

std::vector<const json*> all_cases() {
  std::vector<const json*> out;
  for (const json& c : table()["cases"]) out.push_back(&c);
  return out;
}
std::vector<const json*> all_moves() {
  std::vector<const json*> out;
  for (const json& c : table()["moves"]) out.push_back(&c);
  return out;
}

// googletest needs names that are unique and made of letters, digits and underscores, which binds
// the names in the table.
std::string case_name(const ::testing::TestParamInfo<const json*>& info) {
  return (*info.param)["name"].get<std::string>();
}

// --- geometry --------------------------------------------------------------

class FramingGeometry : public ::testing::TestWithParam<const json*> {};

TEST_P(FramingGeometry, MatchesTheTable) {
  const json& c = *GetParam();
  const FitGeometry fit = segment_fit_geometry(image_asset(c, "x"), transform_of(c), 320, 180);
  // The keyframe goes in as the table gives it and comes back as it was applied, so the first two
  // checks below cover the clamping.
  const FramingPlacement p = place_keyframe(keyframe(c["keyframe"]), fit);
  const json& e = c["expected"];
  EXPECT_NEAR(p.keyframe.scale, e["clampedKeyframe"]["scale"].get<double>(), 1e-5);
  EXPECT_DOUBLE_EQ(p.keyframe.pan_x, e["clampedKeyframe"]["panX"].get<double>());
  expect_rect(p.picture, e["picture"], 1e-3, "picture");
  expect_rect(p.visible_canvas, e["visibleCanvas"], 1e-3, "visible canvas");
  expect_rect(p.visible_source, e["visibleSource"], 1e-3, "visible source");
  if (e.contains("mask")) {
    // A table entry with a mask needs cropEnabled as well: without it transform_of leaves
    // viewport_insets empty, and it is dereferenced here.
    expect_rect(visible_rect_for_insets(320, 180, *transform_of(c).viewport_insets), e["mask"], 1e-3, "mask");
  }
  // In the "crop" regime the source that the preview draws is the visible one.
  if (e["regime"] == "crop") {
    // With the whole canvas as viewport, this second route must reach the same source rectangle as
    // place_keyframe.
    expect_rect(compute_aspect_safe_source_rect_with_viewport(keyframe(c["keyframe"]), fit, {0, 0, 320, 180}),
                e["visibleSource"], 1e-3, "crop-regime source");
  }
}

INSTANTIATE_TEST_SUITE_P(Table, FramingGeometry, ::testing::ValuesIn(all_cases()), case_name);

// --- rendered frames -------------------------------------------------------

// The marker's centre in the turned source, from its stored position.
std::pair<double, double> turned(double x, double y, int sw, int sh, int degrees) {
  // y points down and the turns are clockwise. For a 400 × 300 source with the marker at (240,
  // 120), 90 degrees gives (300 - 120, 240) = (180, 240) in a 300 × 400 picture, 180 gives (160,
  // 180) and 270 gives (120, 160).
  switch (quarter_turn(degrees)) {
    case 90:
      return {sh - y, x};
    case 180:
      return {sw - x, sh - y};
    case 270:
      return {y, sw - x};
    default:
      return {x, y};
  }
}

struct Rendered {
  t::GrayFrames frames;
  std::vector<t::Box> boxes;
  t::VideoFacts facts;
  std::pair<double, double> marker;  // turned-source position
  int marker_side = 0;
};

// Bright enough that cropdetect, which compares whole lines, sees even a
// narrow picture; the marker is white on it.
constexpr int kBackground = 180;

// The case's still rendered for `seconds`, on the whole 320 × 180 canvas.
Rendered render_case(const json& c, double seconds) {
  t::TempDir dir;
  const int sw = c["source"]["width"], sh = c["source"]["height"];
  // An eighth of the shorter side, but at least 8 pixels so that a small source still shows a
  // marker: 400 × 300 gives 37, 40 × 30 gives 8.
  const int side = std::max(8, std::min(sw, sh) / 8);
  // Off centre on both axes, so a wrong turn puts the marker in another place.
  const double mx = 0.6 * sw, my = 0.4 * sh;
  const std::string still = dir.file("still.png");
  t::make_still(still, sw, sh, {t::grey(kBackground), mx, my, side});

  CompositionIrInput ir;
  VideoSegmentInput seg;
  seg.clip_id = "c";
  seg.asset_id = "a";
  // The timeline counts milliseconds: 0.2 s becomes 200.
  seg.timeline_end_ms = static_cast<std::uint64_t>(seconds * 1000);
  seg.transform = transform_of(c);
  const std::vector<ExportAssetInput> assets{image_asset(c, still)};
  auto inputs = build_video_inputs({seg}, assets, OutputDimensions{kFps, 320, 180});
  EXPECT_TRUE(inputs.ok());
  std::vector<std::string> statements = inputs->statements;
  auto pad = build_video_chain(statements, {seg}, inputs->labels, kFps);
  const std::string out = dir.file("out.mkv");
  const ProcessOutput run =
      t::render(inputs->input_args, join_statements(statements), pad.value(), std::nullopt, kFps, seconds, out);
  EXPECT_TRUE(run.status.success()) << run.err << "\n" << join_statements(statements);
  Rendered r;
  // A failed render returns the empty record, whose frame count of 0 then stops the caller at its
  // own ASSERT.
  if (!run.status.success()) return r;
  r.facts = t::probe_video(out);
  EXPECT_EQ(r.facts.width, 320);
  EXPECT_EQ(r.facts.height, 180);
  r.frames = t::read_gray_frames(out, 320, 180);
  // A limit below 1 is a share of the full range, here about 25 of 255, far under the background's
  // 180.
  r.boxes = t::cropdetect(out, 0.1);
  r.marker = turned(mx, my, sw, sh, c["rotationDegrees"]);
  r.marker_side = side;
  return r;
}

// The picture's box on the canvas and the marker's position, both within
// one output pixel of the table's answer.
void expect_frame(const Rendered& r, std::size_t frame, const json& expected, const std::string& what) {
  Rect visible = rect(expected["visibleCanvas"]);
  // What shows is the overlap of picture and mask: a picture from x 0 to 320 under a mask from 32
  // to 288 should span 32 to 288. Where they do not meet, the size is held at 0 instead of going
  // negative.
  if (expected.contains("mask")) {
    const Rect m = rect(expected["mask"]);
    const double x0 = std::max(visible.x, m.x), y0 = std::max(visible.y, m.y);
    const double x1 = std::min(visible.x + visible.w, m.x + m.w), y1 = std::min(visible.y + visible.h, m.y + m.h);
    visible = {x0, y0, std::max(0.0, x1 - x0), std::max(0.0, y1 - y0)};
  }
  ASSERT_LT(frame, r.boxes.size());
  const t::Box& box = r.boxes[frame];
  // With less than a pixel to see there are no edges to compare. The frame must then have no pixel
  // above 20, a level well under the background.
  if (visible.w < 1 || visible.h < 1) {
    EXPECT_TRUE(t::bright_box(r.frames, frame, 20).empty()) << what << ": frame should be black";
    return;
  }
  EXPECT_NEAR(box.x0, visible.x, 1.0) << what << " left edge";
  EXPECT_NEAR(box.y0, visible.y, 1.0) << what << " top edge";
  // x1 is the last column inside the picture, while the table's edge lies after it: a last column
  // of 279 means an edge at 280.
  EXPECT_NEAR(box.x1 + 1, visible.x + visible.w, 1.0) << what << " right edge";
  EXPECT_NEAR(box.y1 + 1, visible.y + visible.h, 1.0) << what << " bottom edge";

  const Rect src = rect(expected["visibleSource"]);
  const Rect dst = rect(expected["visibleCanvas"]);
  // One pixel more than half the marker, so it counts as visible only when all of it lies inside
  // the visible source with a little to spare.
  const double half = r.marker_side / 2.0 + 1;
  const auto [u, v] = r.marker;
  const bool marker_visible =
      u - half > src.x && u + half < src.x + src.w && v - half > src.y && v + half < src.y + src.h;
  // A marker that is cut off has its centroid shifted, so only a whole one is compared. Masked
  // entries stop here because the test above looks at the source alone and does not know what the
  // mask hides.
  if (!marker_visible || expected.contains("mask")) return;
  // Maps the source position linearly onto the canvas: with a source span of 0 to 400 shown at x
  // 40 to 280, u = 240 lands at 40 + 240 * 240 / 400 = 184.
  const double ex = dst.x + (u - src.x) * dst.w / src.w;
  const double ey = dst.y + (v - src.y) * dst.h / src.h;
  // 217 is about midway between the background's 180 and the marker's white at 255, so softened
  // edges are split evenly.
  const auto centroid = t::bright_centroid(r.frames, frame, 217);
  ASSERT_TRUE(centroid) << what << ": marker not found";
  EXPECT_NEAR(centroid->first, ex, 1.0) << what << " marker x";
  EXPECT_NEAR(centroid->second, ey, 1.0) << what << " marker y";
}

class FramingRender : public ::testing::TestWithParam<const json*> {};

TEST_P(FramingRender, StillLandsWhereTheTableSays) {
  const json& c = *GetParam();
  const Rendered r = render_case(c, 0.2);
  ASSERT_EQ(r.facts.frames, 5);
  // A still must not drift, so the first and the last frame are held to the same answer.
  for (std::size_t frame : {0u, 4u}) expect_frame(r, frame, c["expected"], "frame " + std::to_string(frame));
}

INSTANTIATE_TEST_SUITE_P(Table, FramingRender, ::testing::ValuesIn(all_cases()), case_name);

class MoveRender : public ::testing::TestWithParam<const json*> {};

TEST_P(MoveRender, FirstMiddleAndLastFramesFollowTheMove) {
  const json& c = *GetParam();
  // 25 frames: frame 12 is half way.
  const Rendered r = render_case(c, 1.0);
  ASSERT_EQ(r.facts.frames, 25);
  // Paired by index with the entry's own frames array, which must list start, middle and end in
  // that order. Its progress value only labels the messages; frame 12 of 0 to 24 is progress 0.5.
  const std::size_t frames[] = {0, 12, 24};
  for (std::size_t i = 0; i < 3; ++i) {
    const json& f = c["frames"][i];
    expect_frame(r, frames[i], f["expected"], "progress " + std::to_string(f["progress"].get<double>()));
  }
}

INSTANTIATE_TEST_SUITE_P(Table, MoveRender, ::testing::ValuesIn(all_moves()), case_name);

}  // namespace
}  // namespace tessavolta
