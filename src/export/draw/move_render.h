#pragma once
// The frames of a still's move, drawn here instead of in ffmpeg's graph. A
// move is a scale and a shift along each axis, so each frame is two passes
// of linear interpolation over the picture, decoded and scaled once by
// ffmpeg: a few milliseconds a frame, where a per-frame warp in the graph
// costs as much as encoding the frame. Positions are kept to 1/256 pixel,
// so the motion is as smooth as the timeline is long.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "export/draw/row_team.h"
#include "export/graph/filtergraph.h"
#include "export/request/request.h"
#include "export/timeline/framing.h"

namespace tessavolta {

// One move of a still, on frames [frames.first, frames.first + frames.count)
// of its clip: the picture is `work_w` × `work_h` (the largest size it takes
// on the canvas in those frames), frame n shows it at progress n / span. A
// still held at one framing is `held`: its picture is already its frame,
// the canvas's size, masked, and every frame shows it as it is. A move
// with crop insets shows only `window` of the canvas, black around it.
struct MovePlan {
  FitGeometry fit;
  TransformKeyframeInput from;
  TransformKeyframeInput to;
  double span = 1.0;
  std::uint32_t canvas_w = 2;
  std::uint32_t canvas_h = 2;
  std::uint32_t work_w = 2;
  std::uint32_t work_h = 2;
  SegmentFrames frames;
  bool held = false;
  std::optional<Viewport> window;
};

// Whether a clip's frames are drawn here: every still, moving or held,
// turned or not, with crop insets or without.
bool drawn_here(const VideoSegmentInput& segment, const ExportAssetInput& asset, std::uint32_t canvas_w,
                std::uint32_t canvas_h);

MovePlan plan_move(const VideoSegmentInput& segment, const ExportAssetInput& asset, std::uint32_t canvas_w,
                   std::uint32_t canvas_h, double fps, double seconds, const SegmentFrames& frames);

// The filters that turn the photo into the plan's picture (its quarter turn,
// then one scale; a held still's whole framing), ending in 4:2:0.
std::string move_picture_filter(const MovePlan& plan, const VideoSegmentInput& segment, const ExportAssetInput& asset);

// The JPEG decode's reduction (1/2^k) that still gives the plan's picture
// every pixel it takes: the largest whose decoded picture, turned, is at
// least as large as the picture on the canvas. 0 for a picture without a
// reduced decode or of unknown size.
int move_picture_reduction(const MovePlan& plan, const ExportAssetInput& asset);

// A 4:2:0 picture in one buffer: Y, then U and V at half size.
struct Yuv420 {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> data;
  static std::size_t bytes(std::uint32_t w, std::uint32_t h) {
    return static_cast<std::size_t>(w) * h + 2 * static_cast<std::size_t>(w / 2) * (h / 2);
  }
};

// The picture with a black border (one sample before each plane's rows and
// columns, two after), so that every sample a frame takes exists and the
// picture's edges fade into black as they move.
struct MovePicture {
  struct Plane {
    std::uint32_t width = 0;  // with the border
    std::uint32_t height = 0;
    std::vector<std::uint8_t> samples;
  };
  Plane planes[3];
};
MovePicture prepare_move_picture(const Yuv420& picture);

// Space a drawing reuses from frame to frame.
struct MoveTap {
  std::uint32_t index;   // the first of the two samples, in the bordered plane
  std::uint32_t weight;  // the second's, in 1/256
};
struct MoveScratch {
  std::vector<MoveTap> cols;
  std::vector<MoveTap> lines;
  std::vector<std::uint16_t> rows;           // a line's blended source rows, one stretch per member of a team
  std::vector<std::uint32_t> across_at;      // per output column: its first blended sample
  std::vector<std::int16_t> across_weights;  // per output column: the two samples' weights
};

// Frame i of the plan's frames (0 is frames.first), W × H, black where the
// picture does not reach and outside the window. `frame` is resized as
// needed. A team draws the rows in bands.
void render_move_frame(const MovePicture& picture, const MovePlan& plan, std::uint64_t i, Yuv420& frame,
                       MoveScratch& scratch, RowTeam* team = nullptr);

}  // namespace tessavolta
