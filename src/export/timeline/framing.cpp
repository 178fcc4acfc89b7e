/*
 * Turns a zoom and pan into rectangles: where a scaled picture lies on the canvas, and which part
 * of the source shows there. The fit geometry comes first, as both rectangle functions scale its
 * fitted size by the clamped zoom and share one pan rule. Insets become a visible rectangle, and
 * angles snap to quarter turns. Nothing here keeps state between calls.
 */
#include "export/timeline/framing.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "export/graph/decimal_text.h"

namespace tessavolta {
namespace {

constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

// The negated test also sends NaN to 0, which a plain clamp would let through.
double clamp_unit(double v) {
  if (!(v > 0.0)) return 0.0;
  return v >= 1.0 ? 1.0 : v;
}

}  // namespace

// Source sides are raised to 1 so the divisions hold; a zero canvas side gives a fitted size of 0
// by 0.
FitGeometry make_fit_geometry(std::uint32_t canvas_w, std::uint32_t canvas_h, std::uint32_t rw, std::uint32_t rh) {
  FitGeometry g;
  g.canvas_w = canvas_w;
  g.canvas_h = canvas_h;
  g.rw = std::max<std::uint32_t>(rw, 1);
  g.rh = std::max<std::uint32_t>(rh, 1);
  const double c = std::min(static_cast<double>(canvas_w) / g.rw, static_cast<double>(canvas_h) / g.rh);
  g.fit_w = c * g.rw;
  g.fit_h = c * g.rh;
  return g;
}

double contain_factor(const FitGeometry& fit) {
  return std::min(static_cast<double>(fit.canvas_w) / std::max<std::uint32_t>(fit.rw, 1),
                  static_cast<double>(fit.canvas_h) / std::max<std::uint32_t>(fit.rh, 1));
}

// The zoom at which the fitted picture just fills the canvas: 1000x1000 on 1920x1080 gives 1.92 /
// 1.08, about 1.78. A zero canvas side answers 1 instead of dividing by zero.
double cover_ratio(const FitGeometry& fit) {
  const double c = contain_factor(fit);
  if (c == 0.0) return 1.0;
  const double cover = std::max(static_cast<double>(fit.canvas_w) / std::max<std::uint32_t>(fit.rw, 1),
                                static_cast<double>(fit.canvas_h) / std::max<std::uint32_t>(fit.rh, 1));
  return cover / c;
}

TransformKeyframeInput clamp_keyframe(const TransformKeyframeInput& k, const FitGeometry& fit) {
  // Very long pictures may zoom past 3, since they need more than that to cover the canvas.
  const double max_zoom = std::max(cover_ratio(fit), 3.0);
  TransformKeyframeInput out;
  out.scale = std::isnan(k.scale) ? 0.5 : std::clamp(k.scale, 0.5, max_zoom);
  out.pan_x = clamp_unit(k.pan_x);
  out.pan_y = clamp_unit(k.pan_y);
  return out;
}

// A larger pan moves the picture towards the far end in both branches. On a length of 100, size 60
// goes from 0 to 40, and size 150 from -50 to 0.
double place_along_axis(double start, double length, double size, double pan) {
  pan = clamp_unit(pan);
  const double free = length - size;
  if (free > 0.0) return start + pan * free;
  return (start + length - size) + pan * (size - length);
}

std::string build_lerp_expression(std::string_view progress, double a, double b) {
  if (std::fabs(b - a) <= kEpsilon) return fixed6(a);
  return "(" + fixed6(a) + ")+((" + fixed6(b - a) + ")*(" + std::string(progress) + "))";
}

Rect compute_aspect_safe_source_rect_with_viewport(const TransformKeyframeInput& keyframe, const FitGeometry& fit,
                                                   const Viewport& viewport) {
  const double c = contain_factor(fit);
  const double r = cover_ratio(fit);
  const TransformKeyframeInput k = clamp_keyframe(keyframe, fit);
  const double s = k.scale;
  // Below the cover ratio the full source is returned and pan has no effect.
  const bool whole = c == 0.0 ? s < 1.0 : (s < 1.0 || s < r);
  if (whole) return {0.0, 0.0, static_cast<double>(fit.rw), static_cast<double>(fit.rh)};

  const double sw = fit.fit_w * s;
  const double sh = fit.fit_h * s;
  const double ox = place_along_axis(viewport.x, viewport.width, sw, k.pan_x);
  const double oy = place_along_axis(viewport.y, viewport.height, sh, k.pan_y);
  const double ax = std::max<double>(ox, viewport.x);
  const double ex = std::min<double>(ox + sw, static_cast<double>(viewport.x) + viewport.width);
  const double ay = std::max<double>(oy, viewport.y);
  const double ey = std::min<double>(oy + sh, static_cast<double>(viewport.y) + viewport.height);
  const double kx = ex - ax;
  const double ky = ey - ay;
  if (!(kx > 0.0) || !(ky > 0.0)) return {};
  // Canvas distances are divided by the scaled size to give source pixels. With 1000x1000 on a
  // full 1920x1080 viewport, zoom 2 and pan 0.5, ox is -120 and sw 2160, so x is about 55.6 and w
  // about 888.9.
  Rect out{(ax - ox) / sw * fit.rw, (ay - oy) / sh * fit.rh, kx / sw * fit.rw, ky / sh * fit.rh};
  if (!(out.w > 0.0) || !(out.h > 0.0)) return {};
  return out;
}

FramingPlacement place_keyframe(const TransformKeyframeInput& keyframe, const FitGeometry& fit) {
  FramingPlacement p;
  p.keyframe = clamp_keyframe(keyframe, fit);
  const double W = std::max<std::uint32_t>(fit.canvas_w, 1);
  const double H = std::max<std::uint32_t>(fit.canvas_h, 1);
  const double pw = fit.fit_w * p.keyframe.scale;
  const double ph = fit.fit_h * p.keyframe.scale;
  p.picture = {place_along_axis(0.0, W, pw, p.keyframe.pan_x), place_along_axis(0.0, H, ph, p.keyframe.pan_y), pw, ph};
  const double x0 = std::max(p.picture.x, 0.0);
  const double y0 = std::max(p.picture.y, 0.0);
  const double x1 = std::min(p.picture.x + pw, W);
  const double y1 = std::min(p.picture.y + ph, H);
  // With no overlap, the picture's place is still returned and both visible rectangles keep their
  // defaults.
  if (!(x1 > x0) || !(y1 > y0) || !(pw > 0.0) || !(ph > 0.0)) return p;
  p.visible_canvas = {x0, y0, x1 - x0, y1 - y0};
  p.visible_source = {(x0 - p.picture.x) / pw * fit.rw, (y0 - p.picture.y) / ph * fit.rh, (x1 - x0) / pw * fit.rw,
                      (y1 - y0) / ph * fit.rh};
  return p;
}

Rect visible_rect_for_insets(std::uint32_t canvas_w, std::uint32_t canvas_h, const ViewportInsetsInput& insets) {
  const double left = insets.left * canvas_w;
  const double right = insets.right * canvas_w;
  const double top = insets.top * canvas_h;
  const double bottom = insets.bottom * canvas_h;
  // Insets are fractions of the canvas; when opposite ones overlap, the size stops at 0.
  return {left, top, std::max(0.0, canvas_w - left - right), std::max(0.0, canvas_h - top - bottom)};
}

int quarter_turn(std::int32_t degrees) {
  // The remainder keeps the sign of the degrees; a negative one is lifted
  // into 0..360 before the nearest quarter is taken.
  double e = std::fmod(static_cast<double>(degrees), 360.0);
  if (e < 0.0) e += 360.0;
  // The modulo brings a rounded-up full turn back to 0: 350 rounds to 4 quarters, hence 0, while
  // -90 was lifted to 270.
  const auto q = static_cast<long>(std::round(e / 90.0)) % 4;
  return static_cast<int>(q * 90);
}

}  // namespace tessavolta
