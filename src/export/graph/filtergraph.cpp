#include "export/graph/filtergraph.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "export/graph/decimal_text.h"
#include "export/timeline/frames.h"
#include "export/timeline/join.h"
#include "export/graph/still_alpha.h"
#include "probe/picture_orientation.h"

namespace tessavolta {
namespace {

constexpr double kEpsilon = std::numeric_limits<double>::epsilon();
constexpr std::uint32_t kMaxWorkingEdge = 8192;

std::string u(std::uint64_t v) { return std::to_string(v); }

// A timeline or source time in milliseconds as the seconds the filters read.
double seconds_of(std::uint64_t ms) { return static_cast<double>(ms) / 1000.0; }

double clamp_gain(double g) {
  if (std::isnan(g)) return 0.0;
  return std::clamp(g, 0.0, 1.0);
}

TransformKeyframeInput default_keyframe() { return {1.0, 0.5, 0.5}; }

bool same_keyframe(const TransformKeyframeInput& a, const TransformKeyframeInput& b) {
  return std::fabs(a.scale - b.scale) <= kEpsilon && std::fabs(a.pan_x - b.pan_x) <= kEpsilon &&
         std::fabs(a.pan_y - b.pan_y) <= kEpsilon;
}

// The picture is prescaled so that its long edge is at least twice the
// canvas's long edge (and at most 8192): crops then land on half output
// pixels or finer.
// A picture of unknown size (decoded reduced) is `fitted`: its crops are
// written as shares of the size it comes in.
struct WorkingSize {
  std::uint32_t w;
  std::uint32_t h;
  bool prescaled;
  bool fitted = false;
};

WorkingSize working_size(std::uint32_t W, std::uint32_t H, std::uint32_t rw, std::uint32_t rh) {
  const std::uint64_t S = std::max(rw, rh);
  const std::uint64_t doubled = std::min<std::uint64_t>(2ull * std::max({W, H, 1u}), 0xFFFFFFFFull);
  const std::uint64_t T = std::min<std::uint64_t>(std::max(doubled, S), kMaxWorkingEdge);
  if (T == S) return {rw, rh, false};
  const double f = static_cast<double>(T) / static_cast<double>(S);
  auto even = [f](std::uint32_t v) { return std::max<std::uint32_t>(round_to_u32(f * v) & ~1u, 2u); };
  return {even(rw), even(rh), true};
}

// The crop insets as a mask: frames stay W × H, black outside the visible
// rectangle. Empty text without insets.
std::string viewport_mask(const ImageTransformInput& t, std::uint32_t W, std::uint32_t H) {
  const std::optional<Viewport> window = viewport_window(t, W, H);
  if (!window) return "";
  if (window->width == 0 || window->height == 0) {
    return ",drawbox=x=0:y=0:w=" + u(W) + ":h=" + u(H) + ":color=black:t=fill";
  }
  return ",crop=" + u(window->width) + ":" + u(window->height) + ":" + u(window->x) + ":" + u(window->y) +
         ",pad=" + u(W) + ":" + u(H) + ":" + u(window->x) + ":" + u(window->y) + ":color=black";
}

// The output's format, square pixels and a timeline from zero; `rate`, a
// video's rate change where it comes after the framing, on 4:2:0 frames.
std::string tail(const std::string& rate = "") { return "format=yuv420p," + rate + "setsar=1,setpts=PTS-STARTPTS"; }

std::string finish(const std::string& chain, const std::string& label, double fps, const std::string& cap = "") {
  return chain + "[" + label + "raw];[" + label + "raw]fps=" + fixed6(fps) + cap + "[" + label + "]";
}

// A still is read as its one frame and every stage runs on that frame
// once; the frame is then repeated, with the output's timestamps.
std::string repeat_frame(const SegmentFrames& frames, double fps) {
  return ",loop=loop=" + u(frames.count > 0 ? frames.count - 1 : 0) + ":size=1,settb=AVTB,setpts=N/" + fixed6(fps) +
         "/TB";
}

// A video clip brings its own frames: the window's frames are cut out, the
// last one repeated when the file ends early.
std::string video_window(const SegmentFrames& frames) {
  return ",tpad=stop_mode=clone:stop=-1,trim=start_frame=" + u(frames.first) +
         ":end_frame=" + u(frames.first + frames.count) + ",setpts=PTS-STARTPTS";
}

bool on_whole_pixels(const Rect& r) {
  auto whole = [](double v) { return std::fabs(v - std::round(v)) <= 1e-6; };
  return whole(r.x) && whole(r.y) && whole(r.w) && whole(r.h);
}

// A video's frames come at their own rate and leave at the show's. Every
// stage of the framing treats each frame alone and keeps its time, so where
// the rate changes alters no frame, only how many are framed: before the
// framing in shows below 50 fps, whose 50 and 60 fps clips lose half their
// frames first; after it in faster shows, whose clips mostly come at 30 fps
// and would each be framed twice (measured on a 30 fps 3840×2160 clip in a
// 60 fps show: the same bytes in two thirds of the processor time).
bool rate_after_framing(double fps) { return fps >= 50.0; }

std::string head(const std::optional<double>& fps, const WorkingSize& work) {
  std::string text = fps ? "fps=" + fixed6(*fps) + ",format=yuv444p" : "format=yuv444p";
  if (work.prescaled) text += ",scale=" + u(work.w) + ":" + u(work.h) + ":flags=lanczos";
  return text;
}

// A still framing's stages, from the input's frame to the canvas: the
// visible part of the source is cut out, scaled to the size it has on the
// canvas and padded into place, then masked. `fps` for a video's frames.
std::string still_stages(const FrameTarget& target, const ClipFraming& framing, const TransformKeyframeInput& keyframe,
                         WorkingSize work, const std::string& mask, const std::optional<double>& fps) {
  const std::uint32_t W = target.width, H = target.height;
  const FitGeometry& fit = framing.fit;
  const FramingPlacement p = place_keyframe(keyframe, fit);
  const Rect& src = p.visible_source;
  // A video's every frame goes through these stages: where its cut-out
  // falls on whole source pixels (the whole frame, mostly) the prescale
  // gains no precision, and scaling each frame up to twice the canvas and
  // down again would cost three times the framing.
  if (fps && work.prescaled && on_whole_pixels(src)) work = {fit.rw, fit.rh, false};
  // The cut-out in the working picture's pixels, or as shares of a fitted
  // picture's sides.
  const double fx = static_cast<double>(work.w) / fit.rw;
  const double fy = static_cast<double>(work.h) / fit.rh;
  auto across = [&](double v) { return work.fitted ? "iw*" + fixed6(v) + "/" + u(fit.rw) : fixed6(v * fx); };
  auto down = [&](double v) { return work.fitted ? "ih*" + fixed6(v) + "/" + u(fit.rh) : fixed6(v * fy); };
  const std::uint32_t dw = std::clamp<std::uint32_t>(round_to_u32(p.visible_canvas.w), 1, std::max(W, 1u));
  const std::uint32_t dh = std::clamp<std::uint32_t>(round_to_u32(p.visible_canvas.h), 1, std::max(H, 1u));
  const std::uint32_t dx = std::min(round_to_u32(p.visible_canvas.x), W > dw ? W - dw : 0);
  const std::uint32_t dy = std::min(round_to_u32(p.visible_canvas.y), H > dh ? H - dh : 0);
  // The stages after the head take the output's 4:2:0 format, in which pad
  // rounds an odd offset down and drops the last column or row of an odd
  // size. Where that would move the picture by more than a pixel, or where
  // a mask needs exact edges, the stages are kept in 4:4:4.
  const bool odd_size = (dw & 1u) || (dh & 1u);
  const bool drifts = ((dx & 1u) && p.visible_canvas.x > dx) || ((dy & 1u) && p.visible_canvas.y > dy);
  const std::string pin = (odd_size || drifts || !mask.empty()) ? ",format=yuv444p" : "";

  const bool rate_after = fps && rate_after_framing(*fps);
  std::string chain = framing.leading + head(rate_after ? std::nullopt : fps, work);
  chain += ",crop=w='min(iw,(" + across(src.w) + "))':h='min(ih,(" + down(src.h) + "))'";
  chain += ":x='max(0,min(iw-ow,(" + across(src.x) + ")))':y='max(0,min(ih-oh,(" + down(src.y) + ")))'";
  chain += ",scale=w='" + fixed6(dw) + "':h='" + fixed6(dh) + "':flags=lanczos";
  chain += ",pad=" + u(W) + ":" + u(H) + ":x='" + fixed6(dx) + "':y='" + fixed6(dy) + "':color=black";
  return chain + pin + mask + "," + tail(rate_after ? "fps=" + fixed6(*fps) + "," : "");
}

// A still framing as a segment's statement; a still's one frame is
// framed once and repeated.
std::string still_framing(std::size_t input_index, const Pad& out, const FrameTarget& target,
                          const ClipFraming& framing, const TransformKeyframeInput& keyframe, const WorkingSize& work,
                          const std::string& mask) {
  const double fps = target.fps;
  const std::string chain =
      "[" + u(input_index) + ":v]" +
      still_stages(target, framing, keyframe, work, mask, framing.still ? std::nullopt : std::optional(fps));
  if (framing.still) return finish(chain + repeat_frame(target.frames, fps), out.name, fps);
  return finish(chain, out.name, fps, video_window(target.frames));
}

std::uint32_t even_down(double v) { return static_cast<std::uint32_t>(std::max(0.0, std::floor(v))) & ~1u; }
std::uint32_t even_up(double v) {
  const auto c = static_cast<std::uint32_t>(std::max(0.0, std::ceil(v)));
  return (c + 1u) & ~1u;
}

// A move of a still. The picture is decoded and scaled once, to the largest
// size it reaches on the canvas, and the part of it that is ever visible is
// cut out and framed by a black border. Each frame then resamples that
// picture with perspective, whose corners take any position (to 1/256
// pixel), so the motion is as smooth as the timeline is long: no stage
// steps by whole pixels. The resampled window covers only the part of the
// canvas the picture ever reaches and is padded to the canvas.
std::string moving_framing(std::size_t input_index, const Pad& out, const FrameTarget& target,
                           const ClipFraming& framing, const std::string& mask) {
  const std::uint32_t W = target.width, H = target.height;
  const double fps = target.fps;
  const SegmentFrames& frames = target.frames;
  const FitGeometry& fit = framing.fit;
  const TransformKeyframeInput& from = framing.from;
  const TransformKeyframeInput& to = framing.to;
  const double seconds = framing.seconds;
  const std::string& leading = framing.leading;
  const std::string& label = out.name;
  const double span = static_cast<double>(std::max<std::uint64_t>(move_frame_span(fps, seconds), 1));
  const double max_zoom = std::max(cover_ratio(fit), 3.0);
  const double Wd = std::max(W, 1u), Hd = std::max(H, 1u);
  auto keyframe_at = [&](std::uint64_t n) { return place_keyframe(move_keyframe_at(from, to, span, n), fit); };

  std::vector<FramingPlacement> placed;
  placed.reserve(frames.count);
  for (std::uint64_t n = frames.first; n < frames.first + std::max<std::uint64_t>(frames.count, 1); ++n) {
    placed.push_back(keyframe_at(n));
  }
  const auto [pw, ph] = move_picture_size(fit, from, to, span, frames);
  const double to_work_x = static_cast<double>(pw) / fit.rw;
  const double to_work_y = static_cast<double>(ph) / fit.rh;

  // What is ever visible, on the canvas and in the working picture.
  double cx0 = Wd, cy0 = Hd, cx1 = 0, cy1 = 0;
  double sx0 = pw, sy0 = ph, sx1 = 0, sy1 = 0;
  for (const FramingPlacement& p : placed) {
    if (!(p.visible_canvas.w > 0.0) || !(p.visible_canvas.h > 0.0)) continue;
    cx0 = std::min(cx0, p.visible_canvas.x);
    cy0 = std::min(cy0, p.visible_canvas.y);
    cx1 = std::max(cx1, p.visible_canvas.x + p.visible_canvas.w);
    cy1 = std::max(cy1, p.visible_canvas.y + p.visible_canvas.h);
    sx0 = std::min(sx0, p.visible_source.x * to_work_x);
    sy0 = std::min(sy0, p.visible_source.y * to_work_y);
    sx1 = std::max(sx1, (p.visible_source.x + p.visible_source.w) * to_work_x);
    sy1 = std::max(sy1, (p.visible_source.y + p.visible_source.h) * to_work_y);
  }
  if (cx1 <= cx0 || cy1 <= cy0) cx0 = cy0 = sx0 = sy0 = 0, cx1 = cy1 = sx1 = sy1 = 2;
  // The window on the canvas, on even pixels for the 4:2:0 pad.
  const std::uint32_t vx = std::min(even_down(cx0 - 1.0), W > 2 ? W - 2 : 0);
  const std::uint32_t vy = std::min(even_down(cy0 - 1.0), H > 2 ? H - 2 : 0);
  const std::uint32_t vw = std::clamp<std::uint32_t>(even_up(cx1 + 1.0) - vx, 2, std::max(W - vx, 2u));
  const std::uint32_t vh = std::clamp<std::uint32_t>(even_up(cy1 + 1.0) - vy, 2, std::max(H - vy, 2u));
  // The cut-out, with two pixels more on each side than any frame samples.
  const std::uint32_t qx = even_down(sx0 - 2.0);
  const std::uint32_t qy = even_down(sy0 - 2.0);
  const std::uint32_t qw = std::clamp<std::uint32_t>(even_up(sx1 + 2.0), qx + 2, pw) - qx;
  const std::uint32_t qh = std::clamp<std::uint32_t>(even_up(sy1 + 2.0), qy + 2, ph) - qy;
  // A black border around the cut-out: perspective repeats the edge pixel
  // beyond its input, and must find black wherever the picture ends.
  constexpr std::uint32_t kBorder = 2;
  const std::uint32_t fw = std::max(qw + 2 * kBorder, vw);
  const std::uint32_t fh = std::max(qh + 2 * kBorder, vh);

  // Per frame: perspective's `in` counts its frames from 1.
  const std::string progress = "clip((in-1+" + u(frames.first) + ")/" + fixed6(span) + ",0,1)";
  const std::string s =
      "clip(" + build_lerp_expression(progress, from.scale, to.scale) + ",0.500000," + fixed6(max_zoom) + ")";
  const std::string panx = "clip(" + build_lerp_expression(progress, from.pan_x, to.pan_x) + ",0,1)";
  const std::string pany = "clip(" + build_lerp_expression(progress, from.pan_y, to.pan_y) + ",0,1)";
  const std::string picw = "(" + fixed6(fit.fit_w) + "*" + s + ")";
  const std::string pich = "(" + fixed6(fit.fit_h) + "*" + s + ")";
  auto place = [](double len, const std::string& size, const std::string& pan) {
    const std::string free = "(" + fixed6(len) + "-" + size + ")";
    return "if(gt(" + free + ",0)," + pan + "*" + free + ",(1-" + pan + ")*" + free + ")";
  };
  // Canvas pixel c shows the picture at ((c + 0.5 - X) × k − 0.5) in
  // working pixels, k being working pixels per canvas pixel; window pixel u
  // is canvas pixel vx + u, and the cut-out starts at (qx − border).
  auto origin = [&](std::uint32_t v, const std::string& pos, std::uint32_t work, const std::string& size,
                    std::uint32_t q) {
    return "((" + u(v) + "+0.5-(" + pos + "))*" + u(work) + "/" + size + "-0.5-" + u(q) + "+" + u(kBorder) + ")";
  };
  const std::string ox = origin(vx, place(Wd, picw, panx), pw, picw, qx);
  const std::string oy = origin(vy, place(Hd, pich, pany), ph, pich, qy);
  const std::string ex = "(" + ox + "+" + u(fw) + "*" + u(pw) + "/" + picw + ")";
  const std::string ey = "(" + oy + "+" + u(fh) + "*" + u(ph) + "/" + pich + ")";

  std::string chain = "[" + u(input_index) + ":v]" + leading;
  chain += std::string(kPictureScaleEntry) + ",scale=" + u(pw) + ":" + u(ph) + ":flags=lanczos,format=yuv420p";
  chain += ",crop=" + u(qw) + ":" + u(qh) + ":" + u(qx) + ":" + u(qy);
  chain += ",pad=" + u(fw) + ":" + u(fh) + ":" + u(kBorder) + ":" + u(kBorder) + ":color=black";
  chain += repeat_frame(frames, fps);
  chain += ",perspective=x0='" + ox + "':y0='" + oy + "':x1='" + ex + "':y1='" + oy + "':x2='" + ox + "':y2='" + ey +
           "':x3='" + ex + "':y3='" + ey + "':interpolation=linear:sense=source:eval=frame";
  if (fw != vw || fh != vh) chain += ",crop=" + u(vw) + ":" + u(vh) + ":0:0";
  // A window that is the whole canvas needs no pad: one copy of every
  // frame less.
  if (vw != W || vh != H) chain += ",pad=" + u(W) + ":" + u(H) + ":" + u(vx) + ":" + u(vy) + ":color=black";
  if (!mask.empty()) chain += ",format=yuv444p";
  chain += mask + "," + tail();
  return finish(chain, label, fps);
}

}  // namespace

std::optional<Viewport> viewport_window(const ImageTransformInput& t, std::uint32_t W, std::uint32_t H) {
  if (t.crop_enabled != true || !t.viewport_insets) return std::nullopt;
  const ViewportInsetsInput& in = *t.viewport_insets;
  const std::uint32_t l = std::min(round_to_u32(in.left * W), W);
  const std::uint32_t r = std::min(round_to_u32(in.right * W), W);
  const std::uint32_t top = std::min(round_to_u32(in.top * H), H);
  const std::uint32_t b = std::min(round_to_u32(in.bottom * H), H);
  const std::uint32_t cw = W > l + r ? W - l - r : 0;
  const std::uint32_t ch = H > top + b ? H - top - b : 0;
  if (cw == W && ch == H) return std::nullopt;
  if (cw == 0 || ch == 0) return Viewport{0, 0, 0, 0};
  return Viewport{l, top, cw, ch};
}

bool held_still(const VideoSegmentInput& segment, const ExportAssetInput& asset, std::uint32_t canvas_w,
                std::uint32_t canvas_h) {
  if (asset.kind == "video") return false;
  const Motion motion = resolve_transform_motion(segment.transform);
  const FitGeometry fit = segment_fit_geometry(asset, segment.transform, canvas_w, canvas_h);
  return same_keyframe(clamp_keyframe(motion.from, fit), clamp_keyframe(motion.to, fit));
}

std::string held_still_filter(const VideoSegmentInput& segment, const ExportAssetInput& asset, std::uint32_t canvas_w,
                              std::uint32_t canvas_h, bool reduced) {
  const ImageTransformInput& t = segment.transform;
  const Motion motion = resolve_transform_motion(t);
  const FitGeometry fit = segment_fit_geometry(asset, t, canvas_w, canvas_h);
  const ClipFraming framing{fit,
                            motion.from,
                            motion.from,
                            0.0,
                            build_leading_visual_filters(still_over_black_filters(asset.path), t.rotation_degrees),
                            t,
                            true};
  const WorkingSize work = reduced ? WorkingSize{0, 0, false, true} : working_size(canvas_w, canvas_h, fit.rw, fit.rh);
  return still_stages({canvas_w, canvas_h, 0.0, {0, 1}}, framing, clamp_keyframe(motion.from, fit), work,
                      viewport_mask(t, canvas_w, canvas_h), std::nullopt);
}

TransformKeyframeInput move_keyframe_at(const TransformKeyframeInput& from, const TransformKeyframeInput& to,
                                        double span, std::uint64_t n) {
  const double t = std::min(static_cast<double>(n) / span, 1.0);
  return {from.scale + (to.scale - from.scale) * t, from.pan_x + (to.pan_x - from.pan_x) * t,
          from.pan_y + (to.pan_y - from.pan_y) * t};
}

std::pair<std::uint32_t, std::uint32_t> move_picture_size(const FitGeometry& fit, const TransformKeyframeInput& from,
                                                          const TransformKeyframeInput& to, double span,
                                                          const SegmentFrames& frames) {
  // The largest picture of the window's frames sets the working size.
  double peak_w = 1.0, peak_h = 1.0;
  for (std::uint64_t n = frames.first; n < frames.first + std::max<std::uint64_t>(frames.count, 1); ++n) {
    const FramingPlacement p = place_keyframe(move_keyframe_at(from, to, span, n), fit);
    peak_w = std::max(peak_w, p.picture.w);
    peak_h = std::max(peak_h, p.picture.h);
  }
  return {std::clamp<std::uint32_t>(even_up(peak_w), 2, kMaxWorkingEdge),
          std::clamp<std::uint32_t>(even_up(peak_h), 2, kMaxWorkingEdge)};
}

std::string join_statements(const std::vector<std::string>& statements) {
  std::string out;
  for (std::size_t i = 0; i < statements.size(); ++i) {
    if (i) out += ';';
    out += statements[i];
  }
  return out;
}

std::uint64_t audio_stretch_ms(const AudioSegmentInput& segment) {
  return segment.timeline_end_ms > segment.timeline_start_ms ? segment.timeline_end_ms - segment.timeline_start_ms : 0;
}

const ExportAssetInput* find_asset(const std::vector<ExportAssetInput>& assets, std::string_view asset_id) {
  for (const ExportAssetInput& a : assets) {
    if (a.asset_id == asset_id) return &a;
  }
  return nullptr;
}

std::string ffmpeg_input_path(std::string_view path) {
  const auto colon = path.find(':');
  const auto slash = path.find('/');
  if (colon != std::string_view::npos && (slash == std::string_view::npos || colon < slash)) {
    return "file:" + std::string(path);
  }
  return std::string(path);
}

std::string build_leading_visual_filters(const std::optional<std::string>& prefix,
                                         std::optional<std::int32_t> rotation_degrees) {
  std::vector<std::string> parts;
  if (prefix && !prefix->empty()) parts.push_back(*prefix);
  switch (quarter_turn(rotation_degrees.value_or(0))) {
    case 90:
      parts.emplace_back("transpose=1");
      break;
    case 180:
      parts.emplace_back("transpose=1,transpose=1");
      break;
    case 270:
      parts.emplace_back("transpose=2");
      break;
    default:
      break;
  }
  std::string out;
  for (const std::string& p : parts) out += p + ",";
  return out;
}

Motion resolve_transform_motion(const ImageTransformInput& transform) {
  if (transform.mode == "static") {
    const TransformKeyframeInput k = transform.static_keyframe.value_or(default_keyframe());
    return {"linear", k, k};
  }
  if (transform.ken_burns) return {transform.ken_burns->easing, transform.ken_burns->from, transform.ken_burns->to};
  return {"linear", default_keyframe(), {1.1, 0.5, 0.5}};
}

FitGeometry segment_fit_geometry(const ExportAssetInput& asset, const ImageTransformInput& transform,
                                 std::uint32_t canvas_w, std::uint32_t canvas_h) {
  const std::uint32_t sw = std::max<std::uint32_t>(asset.width.value_or(canvas_w), 1);
  const std::uint32_t sh = std::max<std::uint32_t>(asset.height.value_or(canvas_h), 1);
  // The decoder hands over the picture upright (a video turned by its
  // rotation, a still by its orientation) and the clip's own turn comes
  // after, so the framing is for the size after both.
  std::int64_t rotation = transform.rotation_degrees.value_or(0);
  if (asset.kind == "video") {
    rotation += asset.rotation.value_or(0);
  } else {
    rotation += orientation_turn(upright_or(asset.orientation)).clockwise_degrees;
  }
  // The sum of two 32-bit rotations is reduced first; a quarter turn only
  // depends on it modulo 360.
  const int q = quarter_turn(static_cast<std::int32_t>(rotation % 360));
  const bool swap = q == 90 || q == 270;
  return make_fit_geometry(canvas_w, canvas_h, swap ? sh : sw, swap ? sw : sh);
}

std::uint64_t move_frame_span(double fps, double seconds) {
  const double frames = std::round(fps * seconds) - 1.0;
  if (!(frames >= 1.0)) return 1;
  return static_cast<std::uint64_t>(frames);
}

std::string build_ken_burns_unified_filter(std::size_t input_index, const Pad& out, const FrameTarget& target,
                                           const ClipFraming& framing) {
  const TransformKeyframeInput a = clamp_keyframe(framing.from, framing.fit);
  const TransformKeyframeInput b = clamp_keyframe(framing.to, framing.fit);
  const std::string mask = viewport_mask(framing.transform, target.width, target.height);
  if (same_keyframe(a, b) || !framing.still) {
    const WorkingSize work = working_size(target.width, target.height, framing.fit.rw, framing.fit.rh);
    return still_framing(input_index, out, target, framing, a, work, mask);
  }
  return moving_framing(input_index, out, target, framing, mask);
}

std::string build_static_video_segment_filter(std::size_t input_index, const Pad& out, const VideoSegmentInput& segment,
                                              const ExportAssetInput& asset, const FrameTarget& target,
                                              const std::string& leading) {
  const Motion motion = resolve_transform_motion(segment.transform);
  const FitGeometry fit = segment_fit_geometry(asset, segment.transform, target.width, target.height);
  return build_ken_burns_unified_filter(
      input_index, out, target,
      {fit, motion.from, motion.from, 0.0, leading, segment.transform, asset.kind != "video"});
}

SegmentFrames whole_segment_frames(double fps, double seconds) {
  return {0, std::max<std::uint64_t>(frame_at_or_after(seconds, fps), 1)};
}

FrameTarget frame_target(const OutputDimensions& dims, const SegmentFrames& frames) {
  return {dims.width, dims.height, dims.fps, frames};
}

std::string build_video_segment_filter(std::size_t input_index, const Pad& out, const VideoSegmentInput& segment,
                                       const ExportAssetInput& asset, const OutputDimensions& dims, double seconds) {
  return build_video_segment_filter(input_index, out, segment, asset, seconds,
                                    frame_target(dims, whole_segment_frames(dims.fps, seconds)));
}

std::string build_video_segment_filter(std::size_t input_index, const Pad& out, const VideoSegmentInput& segment,
                                       const ExportAssetInput& asset, double seconds, const FrameTarget& target) {
  const ImageTransformInput& t = segment.transform;
  if (asset.kind == "video") {
    const std::uint64_t start = segment.source_start_ms.value_or(0);
    const std::uint64_t slot =
        segment.timeline_end_ms > segment.timeline_start_ms ? segment.timeline_end_ms - segment.timeline_start_ms : 0;
    const std::optional<std::uint64_t> v = segment.source_duration_ms ? segment.source_duration_ms : asset.duration_ms;
    std::uint64_t used = slot;
    std::uint64_t pad = 0;
    if (v) {
      const std::uint64_t avail = *v > start ? *v - start : 0;
      used = *v == 0 ? slot : std::min(avail, slot);
      pad = slot - used;
    }
    std::string prefix = "trim=" + fixed6(seconds_of(start)) + ":" + fixed6(seconds_of(start) + seconds_of(used)) +
                         ",setpts=PTS-STARTPTS";
    if (seconds_of(pad) > 0.0) prefix += ",tpad=stop_mode=clone:stop_duration=" + fixed6(seconds_of(pad));

    // A video clip holds one framing: its still framing, else the start of
    // its move.
    VideoSegmentInput frozen = segment;
    frozen.transform.mode = "static";
    frozen.transform.static_keyframe =
        t.static_keyframe ? *t.static_keyframe : (t.ken_burns ? t.ken_burns->from : default_keyframe());
    frozen.transform.ken_burns.reset();
    const std::string leading = build_leading_visual_filters(prefix, t.rotation_degrees);
    return build_static_video_segment_filter(input_index, out, frozen, asset, target, leading);
  }

  const std::string leading = build_leading_visual_filters(still_over_black_filters(asset.path), t.rotation_degrees);
  if (t.mode == "static") {
    return build_static_video_segment_filter(input_index, out, segment, asset, target, leading);
  }
  const Motion motion = resolve_transform_motion(t);
  const FitGeometry fit = segment_fit_geometry(asset, t, target.width, target.height);
  return build_ken_burns_unified_filter(input_index, out, target,
                                        {fit, motion.from, motion.to, seconds, leading, t, true});
}

void append_visual_asset_input_args(std::vector<std::string>& args, const ExportAssetInput& asset) {
  if (asset.kind != "video") {
    // A still is read once, as its one frame; the graph repeats it. The
    // image reader takes "%d" in a name for a numbered sequence; a still is
    // always the one file it names.
    args.insert(args.end(), {"-f", "image2", "-pattern_type", "none"});
  }
  args.insert(args.end(), {"-i", ffmpeg_input_path(asset.path)});
}

Fallible<SegmentInputs> build_video_inputs(const std::vector<VideoSegmentInput>& segments,
                                           const std::vector<ExportAssetInput>& assets, const OutputDimensions& dims) {
  SegmentInputs out;
  const std::vector<ClipFrames> frames = clip_frames(segments, dims.fps);
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const VideoSegmentInput& segment = segments[i];
    const ExportAssetInput* asset = find_asset(assets, segment.asset_id);
    if (!asset) return Fallible<SegmentInputs>::failure("Asset not found for id '" + segment.asset_id + "'");
    const double seconds = slot_seconds(segment);
    append_visual_asset_input_args(out.input_args, *asset);
    const std::string label = "vseg" + u(i);
    out.statements.push_back(
        build_video_segment_filter(i, {label}, segment, *asset, seconds, frame_target(dims, {0, frames[i].count()})));
    out.labels.push_back(pad_ref(label));
  }
  return out;
}

std::vector<JoinEdge> join_edges(const std::vector<ClipFrames>& frames) {
  std::vector<JoinEdge> edges;
  for (std::size_t i = 0; i + 1 < frames.size(); ++i) edges.push_back({frames[i].overlap_next, frames[i].kind});
  return edges;
}

Fallible<std::string> build_video_chain(std::vector<std::string>& statements,
                                        const std::vector<VideoSegmentInput>& segments,
                                        const std::vector<std::string>& labels, double fps) {
  if (labels.empty()) return Fallible<std::string>::failure("Video filter chain requires at least one segment.");
  if (labels.size() == 1) return pad_name(labels[0]);
  const std::vector<ClipFrames> frames = clip_frames(segments, fps);
  std::vector<JoinItem> items;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    items.push_back({pad_name(labels[i]), i < frames.size() ? frames[i].count() : 1});
  }
  std::vector<JoinEdge> edges = join_edges(frames);
  edges.resize(items.size() - 1);
  return join_timeline(statements, items, edges, fps, "vx");
}

void append_audio_fade_filters(std::string& text, std::uint64_t fade_in_ms, std::uint64_t fade_out_ms, double seconds) {
  const double in = seconds_of(fade_in_ms);
  if (in > 0.0) text += ",afade=t=in:st=0:d=" + fixed6(in);
  const double out = seconds_of(fade_out_ms);
  if (out > 0.0) text += ",afade=t=out:st=" + fixed6(std::max(seconds - out, 0.0)) + ":d=" + fixed6(out);
}

Fallible<SegmentInputs> build_audio_inputs(const std::vector<AudioSegmentInput>& segments,
                                           const std::vector<ExportAssetInput>& assets, std::size_t first_input_index,
                                           const std::set<std::string>& assets_without_audio) {
  SegmentInputs out;
  std::size_t next_input = first_input_index;
  for (std::size_t n = 0; n < segments.size(); ++n) {
    const AudioSegmentInput& segment = segments[n];
    const ExportAssetInput* asset = find_asset(assets, segment.asset_id);
    if (!asset) return Fallible<SegmentInputs>::failure("Asset not found for id '" + segment.asset_id + "'");
    const double start = seconds_of(segment.source_start_ms.value_or(0));
    const double len = static_cast<double>(audio_stretch_ms(segment)) / 1000.0;
    const std::string label = "aseg" + u(n);
    AudioClipChain clip{{}, start, len + start, len, segment.audio_params, segment.timeline_start_ms, label};
    // A file without sound (a silent video clip) gives silence of the
    // segment's length.
    if (!assets_without_audio.count(asset->asset_id)) {
      out.input_args.insert(out.input_args.end(), {"-i", ffmpeg_input_path(asset->path)});
      clip.source = "[" + u(next_input++) + ":a]";
    }
    std::string text = audio_clip_statement(clip);
    out.statements.push_back(std::move(text));
    out.labels.push_back(pad_ref(label));
  }
  return out;
}

std::string pad_ref(std::string_view name) { return "[" + std::string(name) + "]"; }

std::string Pad::ref() const { return pad_ref(name); }

std::string pad_name(std::string_view written) {
  if (!written.empty() && written.front() == '[') written.remove_prefix(1);
  if (!written.empty() && written.back() == ']') written.remove_suffix(1);
  return std::string(written);
}

std::string audio_clip_statement(const AudioClipChain& clip) {
  std::string text;
  if (clip.source.empty()) {
    text = "anullsrc=r=44100:cl=stereo,atrim=0:" + fixed6(clip.stretch_seconds) + ",asetpts=PTS-STARTPTS";
  } else {
    text = clip.source + "atrim=" + fixed6(clip.from_seconds) + ":" + fixed6(clip.to_seconds) + ",asetpts=PTS-STARTPTS";
    append_audio_fade_filters(text, clip.params.fade_in_ms, clip.params.fade_out_ms, clip.stretch_seconds);
    const double g = clamp_gain(clip.params.gain.value_or(1.0));
    if (g < 1.0 - kEpsilon) text += ",volume=" + fixed6(g);
  }
  // One delay for every channel: a surround source is downmixed only
  // after this.
  if (clip.delay_ms != 0) text += ",adelay=delays=" + u(clip.delay_ms) + ":all=1";
  text += ",aresample=44100,aformat=sample_fmts=s16:channel_layouts=stereo[" + clip.label + "]";
  return text;
}

std::string apply_master_gain_node(std::vector<std::string>& statements, const std::string& pad, double master_gain) {
  const double g = clamp_gain(master_gain);
  if (g >= 1.0 - kEpsilon) return pad;
  const std::string out = pad + "_master";
  statements.push_back("[" + pad + "]volume=" + fixed6(g) + "[" + out + "]");
  return out;
}

Fallible<std::string> build_audio_chain(std::vector<std::string>& statements, const std::vector<std::string>& labels,
                                        std::uint64_t total_duration_ms, double master_gain) {
  if (labels.empty()) return Fallible<std::string>::failure("Audio filter chain requires at least one segment.");
  std::string pad;
  if (labels.size() == 1) {
    pad = pad_name(labels[0]);
  } else {
    std::string all;
    for (const std::string& l : labels) all += l;
    statements.push_back(all + "amix=inputs=" + u(labels.size()) +
                         ":duration=longest:dropout_transition=0:normalize=0[amixed]");
    pad = "amixed";
  }
  pad = apply_master_gain_node(statements, pad, master_gain);
  statements.push_back("[" + pad + "]apad,atrim=0:" + fixed6(seconds_of(total_duration_ms)) +
                       ",asetpts=PTS-STARTPTS[amixed_padded]");
  return std::string("amixed_padded");
}

Fallible<OutputDimensions> resolve_dimensions(const ExportJobInput& job) {
  const std::uint32_t w = job.width.value_or(job.ir.canvas.width) & ~1u;
  const std::uint32_t h = job.height.value_or(job.ir.canvas.height) & ~1u;
  if (w == 0 || h == 0) return Fallible<OutputDimensions>::failure("Export dimensions must be greater than zero.");
  const double fps = job.fps.value_or(job.ir.canvas.fps);
  if (!std::isfinite(fps) || !(fps > 0.0)) {
    return Fallible<OutputDimensions>::failure("Export frame rate must be a positive number.");
  }
  return OutputDimensions{fps, w, h};
}

std::vector<std::string> concat_input_args(const std::vector<std::string>& first,
                                           const std::vector<std::string>& second) {
  std::vector<std::string> out = first;
  out.insert(out.end(), second.begin(), second.end());
  return out;
}

}  // namespace tessavolta
