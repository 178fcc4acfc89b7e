#pragma once
// Framing geometry shared by every visual segment of an export: how a
// keyframe (scale, pans) places a picture on the canvas, which part of the
// picture stays visible, and the expressions that interpolate a move. It
// is the same geometry as the editor's preview paints, so that an export
// shows what the preview showed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "export/request/request.h"

namespace tessavolta {

// The contain fit of the turned picture on the canvas.
struct FitGeometry {
  double fit_w = 0.0;  // contain-fit size in canvas pixels
  double fit_h = 0.0;
  std::uint32_t rw = 1;  // the source size after the quarter turn
  std::uint32_t rh = 1;
  std::uint32_t canvas_w = 1;
  std::uint32_t canvas_h = 1;
};

FitGeometry make_fit_geometry(std::uint32_t canvas_w, std::uint32_t canvas_h, std::uint32_t rw, std::uint32_t rh);

struct Viewport {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 1;
  std::uint32_t height = 1;
};

struct Rect {
  double x = 0.0;
  double y = 0.0;
  double w = 0.0;
  double h = 0.0;
};

// Contain factor c and cover ratio r of a geometry; keyframe scales are
// clamped to [0.5, max(r, 3)] and pans to [0, 1].
double contain_factor(const FitGeometry& fit);
double cover_ratio(const FitGeometry& fit);
TransformKeyframeInput clamp_keyframe(const TransformKeyframeInput& keyframe, const FitGeometry& fit);

// Where a picture of extent `size` sits in a slot [start, start + length]:
// a smaller picture runs from the slot's start edge (pan 0) to its end edge
// (pan 1); a larger one from its end edge on the slot's end (pan 0) to its
// start edge on the slot's start (pan 1).
double place_along_axis(double start, double length, double size, double pan);

// "a" when a and b are equal within the machine epsilon, else
// "(a)+((b-a)*(progress))", numbers with six decimals.
std::string build_lerp_expression(std::string_view progress, double a, double b);

// The part of the turned source drawn in the "crop" regime (the picture
// covers the canvas); the whole source in the other regimes, where the
// whole picture is drawn and the canvas edge clips it.
Rect compute_aspect_safe_source_rect_with_viewport(const TransformKeyframeInput& keyframe, const FitGeometry& fit,
                                                   const Viewport& viewport);

// One keyframe on the canvas: the whole picture's rectangle (which may reach
// beyond the canvas), the part of it inside the canvas, and the part of the
// turned source that lands there. Sources are in turned-source pixels,
// canvas rectangles in canvas pixels. The keyframe is clamped first.
struct FramingPlacement {
  TransformKeyframeInput keyframe;  // as clamped
  Rect picture;
  Rect visible_canvas;
  Rect visible_source;
};

FramingPlacement place_keyframe(const TransformKeyframeInput& keyframe, const FitGeometry& fit);

// The canvas rectangle that crop insets leave visible (fractions of the
// canvas); width and height never below 0.
Rect visible_rect_for_insets(std::uint32_t canvas_w, std::uint32_t canvas_h, const ViewportInsetsInput& insets);

// Quarter turn (0, 90, 180, 270) of a rotation in degrees.
int quarter_turn(std::int32_t degrees);

}  // namespace tessavolta
