// A move's picture is decoded reduced where the photo is larger than the
// picture needs: never below the pixels the move takes, and the same
// picture within what the eye can tell.

#include <gtest/gtest.h>

#include <cstdlib>

#include "export/draw/move_feed.h"
#include "export/draw/move_render.h"
#include "probe/picture_cost.h"
#include "support/files.h"
#include "support/media.h"

namespace tessavolta {
namespace {

namespace t = tessavolta::testing;

constexpr double kFps = 30.0;

// A still shown for two seconds under a slow zoom, with only the photo's path, size and turn left
// open. Both inputs carry the same asset id.
struct Zoom {
  VideoSegmentInput seg;
  ExportAssetInput asset;
  Zoom(const std::string& path, std::uint32_t w, std::uint32_t h, std::uint32_t orientation, std::int32_t rotation) {
    seg.clip_id = "c";
    seg.asset_id = "a";
    seg.timeline_end_ms = 2000;
    seg.transform.mode = "kenBurns";
    // The zoom runs from 1.0 to 1.2, and its end decides how many pixels are needed: 4000 × 3000
    // fits a 640 × 360 canvas as 480 × 360, and 1.2 times that is 576 × 432.
    seg.transform.ken_burns = KenBurnsParamsInput{{1.0, 0.5, 0.5}, {1.2, 0.4, 0.6}, "linear"};
    seg.transform.rotation_degrees = rotation;
    asset.asset_id = "a";
    asset.kind = "image";
    asset.path = path;
    asset.width = w;
    asset.height = h;
    asset.orientation = static_cast<std::int32_t>(orientation);
  }
  MovePlan plan(std::uint32_t canvas_w, std::uint32_t canvas_h) const {
    // The 2.0 seconds must agree with the segment's end at 2000 ms.
    return plan_move(seg, asset, canvas_w, canvas_h, kFps, 2.0, whole_segment_frames(kFps, 2.0));
  }
};

TEST(MovePicture, ReductionKeepsEveryPixelTheTurnedPictureTakes) {
  // A reduction of k halves each side k times, so 1, 2 and 3 stand for 1/2, 1/4 and 1/8. The rows
  // vary the canvas, the stored orientation and the clip's own rotation. Orientation 6 with a
  // rotation of 90 makes two quarter turns, which bring the photo back to landscape and to the 2
  // of the unturned row.
  const struct {
    std::string path;
    std::uint32_t w, h, orientation;
    std::int32_t rotation;
    std::uint32_t canvas_w, canvas_h;
    int reduction;
  } cases[] = {
      {"/p/a.jpg", 4000, 3000, 1, 0, 1920, 1080, 1},  // 1728 × 1296 at the zoom's end, of 2000 × 1500 at 1/2
      {"/p/a.jpg", 4000, 3000, 1, 0, 1280, 720, 1},
      {"/p/a.jpg", 4000, 3000, 1, 0, 640, 360, 2},
      {"/p/a.JPEG", 12000, 8400, 1, 0, 1920, 1080, 2},
      {"/p/a.jpg", 12000, 8400, 1, 0, 3840, 2160, 1},
      // Turned upright, a portrait: 324 × 432 of the 375 × 500 decoded at 1/8.
      {"/p/a.jpg", 4000, 3000, 6, 0, 640, 360, 3},
      {"/p/a.jpg", 4000, 3000, 1, 90, 640, 360, 3},
      {"/p/a.jpg", 4000, 3000, 6, 90, 640, 360, 2},
      {"/p/a.jpg", 640, 480, 1, 0, 1920, 1080, 0},  // smaller than the canvas
      {"/p/a.png", 4000, 3000, 1, 0, 640, 360, 0},  // no reduced decode
  };
  for (const auto& c : cases) {
    const Zoom zoom(c.path, c.w, c.h, c.orientation, c.rotation);
    const MovePlan plan = zoom.plan(c.canvas_w, c.canvas_h);
    const int k = move_picture_reduction(plan, zoom.asset);
    EXPECT_EQ(k, c.reduction) << c.path << " " << c.w << "x" << c.h << " o" << c.orientation << " r" << c.rotation
                              << " on " << c.canvas_w << "x" << c.canvas_h << ": work " << plan.work_w << "x"
                              << plan.work_h;
    // Whatever the turn, a reduced picture has the pixels the work size
    // needs, and the next reduction would not.
    const bool crossed = plan.fit.rw == c.h && plan.fit.rh == c.w && c.w != c.h;
    // The asset's sides are those before the turn, while the work size is that of the turned
    // picture, so they are compared crosswise after a quarter turn. For the 4000 × 3000 portrait
    // the width check takes 3000 / 8 = 375 against 324.
    const auto covers = [&](int r) {
      return reduced_side(crossed ? c.h : c.w, r) >= plan.work_w && reduced_side(crossed ? c.w : c.h, r) >= plan.work_h;
    };
    // Without a reduction the photo may well be smaller than the work size, as 640 × 480 is on the
    // large canvas, so nothing is asked of it.
    if (k > 0) {
      EXPECT_TRUE(covers(k)) << c.path << " o" << c.orientation << " r" << c.rotation;
    }
    // Two cases are left out: at the largest reduction there is no next one, and a PNG stays at 0
    // although half its size would still cover the work size.
    if (k < kLargestPictureReduction && named_for_reduced_decode(c.path)) {
      EXPECT_FALSE(covers(k + 1)) << c.path << " o" << c.orientation << " r" << c.rotation;
    }
    const MoveLayer layer = make_move_layer(plan, zoom.seg, zoom.asset, "/job", "c");
    const auto& in = layer.picture_command.inputs;
    // The chosen reduction also has to reach the ffmpeg command: the option is there when k is
    // above 0 and absent when it is 0.
    const bool reduced = std::find(in.begin(), in.end(), "-lowres") != in.end();
    EXPECT_EQ(reduced, k > 0);
    EXPECT_EQ(layer.reduction, k);
    EXPECT_EQ(layer.source, c.path);
  }
}

// Average PSNR in dB between two raw yuv420p files, read from ffmpeg's log. Raw video has no
// header, so the format and size are given before each input.
double psnr_of(const std::string& a, const std::string& b, std::uint32_t w, std::uint32_t h) {
  const std::string size = std::to_string(w) + "x" + std::to_string(h);
  const ProcessOutput run = t::run_ffmpeg_analysis({"-f", "rawvideo", "-pix_fmt", "yuv420p",  "-s",      size,   "-i",
                                                    a,    "-f",       "rawvideo", "-pix_fmt", "yuv420p", "-s",   size,
                                                    "-i", b,          "-lavfi",   "psnr",     "-f",      "null", "-"});
  const std::size_t at = run.err.find("average:");
  // A log without the figure gives 0, which fails the caller's lower bound rather than passing
  // unnoticed.
  if (at == std::string::npos) return 0.0;
  // Identical pictures are reported as "inf"; a large finite number stands in for it and passes
  // the bound.
  if (run.err.compare(at + 8, 3, "inf") == 0) return 1000.0;
  return std::strtod(run.err.c_str() + at + 8, nullptr);
}

// The picture a move is drawn from, made from a reduced decode and from the
// whole photo: the same within 40 dB, at the same size.
TEST(MovePicture, AReducedDecodeMakesTheSamePicture) {
  t::TempDir dir;
  const std::string photo = dir.file("photo.jpg");
  t::make_still(photo, 3200, 2400);
  for (const auto& [canvas_w, canvas_h, orientation] :
       std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>>{{640, 360, 1}, {1280, 720, 1}}) {
    const Zoom zoom(photo, 3200, 2400, orientation, 0);
    const MovePlan plan = zoom.plan(canvas_w, canvas_h);
    const MoveLayer layer = make_move_layer(plan, zoom.seg, zoom.asset, dir.path(), "reduced");
    // The erase further down needs "-lowres" to be present, so a layer that was not reduced ends
    // the test here. The two canvases need 576 × 432 and 1152 × 864, which 3200 × 2400 still
    // covers at 1/4 and at 1/2.
    ASSERT_GT(layer.reduction, 0) << canvas_w;
    MoveLayer whole = layer;
    whole.picture = dir.file("whole-picture.yuv");
    auto& in = whole.picture_command.inputs;
    const auto lowres = std::find(in.begin(), in.end(), "-lowres");
    // Removes the option together with its value; what remains decodes the photo at full size.
    in.erase(lowres, lowres + 2);
    // The command has its own copy of the output path. Left alone, both runs would write the same
    // file and the comparison would be of a picture with itself.
    whole.picture_command.outputs.back().path = whole.picture.string();
    // The cast gives both list elements one type, as `layer` is const and `whole` is not.
    for (const MoveLayer* l : {&layer, static_cast<const MoveLayer*>(&whole)}) {
      const auto made = run_process("ffmpeg", ffmpeg_arguments(l->picture_command));
      ASSERT_TRUE(made && made->status.success()) << (made ? made->err : "ffmpeg did not start");
      // Both files must have the work size before they are compared, since the raw reader splits
      // them into frames by that size alone.
      EXPECT_EQ(std::filesystem::file_size(l->picture), Yuv420::bytes(plan.work_w, plan.work_h));
    }
    EXPECT_GT(psnr_of(layer.picture.string(), whole.picture.string(), plan.work_w, plan.work_h), 40.0)
        << canvas_w << "x" << canvas_h;
  }
}

}  // namespace
}  // namespace tessavolta

namespace tessavolta {
namespace {

// An opaque PNG is not laid over black any more: its picture is the one it
// made when it was, sample for sample.
TEST(MovePicture, AnOpaquePngMakesThePictureItMadeLaidOverBlack) {
  t::TempDir dir;
  const std::string photo = dir.file("scan.png");
  t::make_still(photo, 1600, 1200);
  const Zoom zoom(photo, 1600, 1200, 1, 0);
  const MovePlan plan = zoom.plan(640, 360);
  const MoveLayer layer = make_move_layer(plan, zoom.seg, zoom.asset, dir.path(), "opaque");
  MoveLayer over_black = layer;
  over_black.picture = dir.file("over-black-picture.yuv");
  // Refers to the copy's options, so the edit below leaves `layer` as it was made.
  auto& options = over_black.picture_command.outputs.back().options;
  const auto vf = std::find(options.begin(), options.end(), "-vf");
  ASSERT_NE(vf, options.end());
  // If the filter already premultiplied, both commands would do so and their equality would prove
  // nothing.
  EXPECT_EQ(vf[1].find("premultiply"), std::string::npos) << vf[1];
  // Put in front, so the colours are multiplied by alpha before the rest of the chain runs. At
  // full alpha this changes no sample.
  vf[1] = "format=rgba,premultiply=inplace=1," + vf[1];
  over_black.picture_command.outputs.back().path = over_black.picture.string();
  for (const MoveLayer* l : {&layer, static_cast<const MoveLayer*>(&over_black)}) {
    const auto made = run_process("ffmpeg", ffmpeg_arguments(l->picture_command));
    ASSERT_TRUE(made && made->status.success()) << (made ? made->err : "ffmpeg did not start");
  }
  // Compared byte for byte, with no tolerance in dB: both runs decode the same PNG in full and
  // differ only in the added filters.
  EXPECT_EQ(t::read_file(layer.picture), t::read_file(over_black.picture));
}

}  // namespace
}  // namespace tessavolta
