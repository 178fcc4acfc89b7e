#include "export/filtergraph.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "export/decimal_text.h"

namespace tessavolta {
namespace {

constexpr double kEpsilon = std::numeric_limits<double>::epsilon();
constexpr std::uint32_t kMaxWorkingEdge = 8192;

std::string u(std::uint64_t v) { return std::to_string(v); }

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
struct WorkingSize {
  std::uint32_t w;
  std::uint32_t h;
  bool prescaled;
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
  if (t.crop_enabled != true || !t.viewport_insets) return "";
  const ViewportInsetsInput& in = *t.viewport_insets;
  const std::uint32_t l = std::min(round_to_u32(in.left * W), W);
  const std::uint32_t r = std::min(round_to_u32(in.right * W), W);
  const std::uint32_t top = std::min(round_to_u32(in.top * H), H);
  const std::uint32_t b = std::min(round_to_u32(in.bottom * H), H);
  const std::uint32_t cw = W > l + r ? W - l - r : 0;
  const std::uint32_t ch = H > top + b ? H - top - b : 0;
  if (cw == W && ch == H) return "";
  if (cw == 0 || ch == 0) return ",drawbox=x=0:y=0:w=" + u(W) + ":h=" + u(H) + ":color=black:t=fill";
  return ",crop=" + u(cw) + ":" + u(ch) + ":" + u(l) + ":" + u(top) + ",pad=" + u(W) + ":" + u(H) + ":" + u(l) + ":" +
         u(top) + ":color=black";
}

const char* kTail = "format=yuv420p,setsar=1,setpts=PTS-STARTPTS";

std::string finish(const std::string& chain, const std::string& label, double fps) {
  return chain + "[" + label + "raw];[" + label + "raw]fps=" + fixed6(fps) + "[" + label + "]";
}

std::string head(double fps, const WorkingSize& work) {
  std::string text = "fps=" + fixed6(fps) + ",format=yuv444p";
  if (work.prescaled) text += ",scale=" + u(work.w) + ":" + u(work.h) + ":flags=lanczos";
  return text;
}

// A still framing: the visible part of the source is cut out, scaled to
// the size it has on the canvas and padded into place.
std::string still_framing(std::size_t input_index, const std::string& label, std::uint32_t W, std::uint32_t H,
                          double fps, const FitGeometry& fit, const TransformKeyframeInput& keyframe,
                          const WorkingSize& work, const std::string& leading, const std::string& mask) {
  const FramingPlacement p = place_keyframe(keyframe, fit);
  const double fx = static_cast<double>(work.w) / fit.rw;
  const double fy = static_cast<double>(work.h) / fit.rh;
  const Rect& src = p.visible_source;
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

  std::string chain = "[" + u(input_index) + ":v]" + leading + head(fps, work);
  chain += ",crop=w='min(iw,(" + fixed6(src.w * fx) + "))':h='min(ih,(" + fixed6(src.h * fy) + "))'";
  chain += ":x='max(0,min(iw-ow,(" + fixed6(src.x * fx) + ")))':y='max(0,min(ih-oh,(" + fixed6(src.y * fy) + ")))'";
  chain += ",scale=w='" + fixed6(dw) + "':h='" + fixed6(dh) + "':flags=lanczos";
  chain += ",pad=" + u(W) + ":" + u(H) + ":x='" + fixed6(dx) + "':y='" + fixed6(dy) + "':color=black";
  chain += pin + mask + "," + kTail;
  return finish(chain, label, fps);
}

// A move. crop sizes, scale sizes without eval=frame and pad offsets are
// fixed when the graph starts, so the move is built from what does change
// per frame: a fixed-size window of the source moves with the visible part,
// is scaled per frame, and is laid on a black canvas with overlay at a
// per-frame position. The canvas is `m` times the output size, so sizes and
// positions step by 1/m output pixel, and is scaled down at the end.
std::string moving_framing(std::size_t input_index, const std::string& label, std::uint32_t W, std::uint32_t H,
                           double fps, const FitGeometry& fit, const TransformKeyframeInput& from,
                           const TransformKeyframeInput& to, double seconds, const WorkingSize& work,
                           const std::string& leading, const std::string& mask) {
  const std::uint64_t frame_span = move_frame_span(fps, seconds);
  const double span = static_cast<double>(std::max<std::uint64_t>(frame_span, 1));

  // The window must hold the visible part of the source at every frame.
  const double to_work_x = static_cast<double>(work.w) / fit.rw;
  const double to_work_y = static_cast<double>(work.h) / fit.rh;
  double max_w = 0.0, max_h = 0.0, max_scale = 0.0;
  for (std::uint64_t n = 0; n <= frame_span; ++n) {
    const double t = std::min(static_cast<double>(n) / span, 1.0);
    const TransformKeyframeInput k{from.scale + (to.scale - from.scale) * t, from.pan_x + (to.pan_x - from.pan_x) * t,
                                   from.pan_y + (to.pan_y - from.pan_y) * t};
    const FramingPlacement p = place_keyframe(k, fit);
    max_w = std::max(max_w, p.visible_source.w * to_work_x);
    max_h = std::max(max_h, p.visible_source.h * to_work_y);
    max_scale = std::max(max_scale, p.keyframe.scale);
  }
  const std::uint32_t cw = std::clamp<std::uint32_t>(static_cast<std::uint32_t>(std::ceil(max_w)) + 2, 1, work.w);
  const std::uint32_t ch = std::clamp<std::uint32_t>(static_cast<std::uint32_t>(std::ceil(max_h)) + 2, 1, work.h);

  // Half-pixel steps on a doubled canvas, unless that canvas would exceed
  // the working limit, or a wide zoom would scale the window far beyond it.
  std::uint32_t m = 2ull * std::max(W, H) <= kMaxWorkingEdge ? 2 : 1;
  const double peak_w = cw * 2.0 * fit.fit_w * max_scale / work.w;
  const double peak_h = ch * 2.0 * fit.fit_h * max_scale / work.h;
  if (peak_w * peak_h > 16.0 * W * H) m = 1;
  const double Wm = static_cast<double>(m) * W;
  const double Hm = static_cast<double>(m) * H;

  // Progress from the frame's time, which every filter of the chain sees
  // alike: frame n is at n / F.
  const std::string progress = "clip(t*" + fixed6(fps) + "/" + fixed6(span) + ",0,1)";
  // Each frame's keyframe is interpolated first and clamped after, as the
  // preview does.
  const std::string s = "clip(" + build_lerp_expression(progress, from.scale, to.scale) + ",0.500000," +
                        fixed6(std::max(cover_ratio(fit), 3.0)) + ")";
  const std::string qx = "clip(" + build_lerp_expression(progress, from.pan_x, to.pan_x) + ",0,1)";
  const std::string qy = "clip(" + build_lerp_expression(progress, from.pan_y, to.pan_y) + ",0,1)";
  // Picture size and position on the m-times canvas.
  const std::string pw = "(" + fixed6(m * fit.fit_w) + "*" + s + ")";
  const std::string ph = "(" + fixed6(m * fit.fit_h) + "*" + s + ")";
  auto place = [](const std::string& len, const std::string& size, const std::string& pan) {
    return "(if(lt(" + size + "," + len + ")," + pan + "*(" + len + "-" + size + "),(1-" + pan + ")*(" + len + "-" +
           size + ")))";
  };
  const std::string ox = place(fixed6(Wm), pw, qx);
  const std::string oy = place(fixed6(Hm), ph, qy);
  // Window origin in working pixels: where the visible part starts, kept
  // inside the source.
  const std::string wx = "clip(floor(max(0,-" + ox + ")*" + u(work.w) + "/" + pw + "),0," + u(work.w - cw) + ")";
  const std::string wy = "clip(floor(max(0,-" + oy + ")*" + u(work.h) + "/" + ph + "),0," + u(work.h - ch) + ")";

  std::string chain = "[" + u(input_index) + ":v]" + leading + head(fps, work);
  chain += ",crop=w=" + u(cw) + ":h=" + u(ch) + ":x='" + wx + "':y='" + wy + "'";
  chain += ",scale=w='max(1,round(" + u(cw) + "*" + pw + "/" + u(work.w) + "))':h='max(1,round(" + u(ch) + "*" + ph +
           "/" + u(work.h) + "))':flags=lanczos:eval=frame";
  chain += "[" + label + "pic];";
  chain += "color=c=black:s=" + u(static_cast<std::uint64_t>(Wm)) + "x" + u(static_cast<std::uint64_t>(Hm)) +
           ":r=" + fixed6(fps) + ",format=yuv444p[" + label + "bg];";
  chain += "[" + label + "bg][" + label + "pic]overlay=x='round(" + ox + "+" + wx + "*overlay_w/" + u(cw) +
           ")':y='round(" + oy + "+" + wy + "*overlay_h/" + u(ch) + ")':eval=frame:format=yuv444";
  // The canvas runs on; the trim ends the stream after the clip's frames
  // and, unlike an overlay that ends itself, leaves the end time at the
  // clip's end, so that a frame-rate stage after it keeps the last frame.
  chain += ",trim=duration=" + fixed6(seconds);
  if (m != 1) chain += ",scale=" + u(W) + ":" + u(H) + ":flags=lanczos";
  if (!mask.empty()) chain += ",format=yuv444p";
  chain += mask + "," + kTail;
  return finish(chain, label, fps);
}

}  // namespace

std::string join_statements(const std::vector<std::string>& statements) {
  std::string out;
  for (std::size_t i = 0; i < statements.size(); ++i) {
    if (i) out += ';';
    out += statements[i];
  }
  return out;
}

double segment_seconds(std::uint64_t start_ms, std::uint64_t end_ms) {
  return end_ms > start_ms ? static_cast<double>(end_ms - start_ms) / 1000.0 : 0.0;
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
  std::int64_t rotation = transform.rotation_degrees.value_or(0);
  if (asset.kind == "video") rotation += asset.rotation.value_or(0);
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

std::string build_ken_burns_unified_filter(std::size_t input_index, const std::string& label, std::uint32_t canvas_w,
                                           std::uint32_t canvas_h, double fps, const FitGeometry& fit,
                                           const TransformKeyframeInput& from, const TransformKeyframeInput& to,
                                           double seconds, const std::string& leading,
                                           const ImageTransformInput& transform) {
  const TransformKeyframeInput a = clamp_keyframe(from, fit);
  const TransformKeyframeInput b = clamp_keyframe(to, fit);
  const WorkingSize work = working_size(canvas_w, canvas_h, fit.rw, fit.rh);
  const std::string mask = viewport_mask(transform, canvas_w, canvas_h);
  if (same_keyframe(a, b)) {
    return still_framing(input_index, label, canvas_w, canvas_h, fps, fit, a, work, leading, mask);
  }
  return moving_framing(input_index, label, canvas_w, canvas_h, fps, fit, from, to, seconds, work, leading, mask);
}

std::string build_static_video_segment_filter(std::size_t input_index, const std::string& label,
                                              const VideoSegmentInput& segment, const ExportAssetInput& asset,
                                              std::uint32_t canvas_w, std::uint32_t canvas_h, double fps,
                                              const std::string& leading) {
  const Motion motion = resolve_transform_motion(segment.transform);
  const FitGeometry fit = segment_fit_geometry(asset, segment.transform, canvas_w, canvas_h);
  return build_ken_burns_unified_filter(input_index, label, canvas_w, canvas_h, fps, fit, motion.from, motion.from, 0.0,
                                        leading, segment.transform);
}

std::string build_video_segment_filter(std::size_t input_index, const std::string& label,
                                       const VideoSegmentInput& segment, const ExportAssetInput& asset,
                                       std::uint32_t canvas_w, std::uint32_t canvas_h, double fps, double seconds) {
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
    std::string prefix =
        "trim=" + fixed6(start / 1000.0) + ":" + fixed6(start / 1000.0 + used / 1000.0) + ",setpts=PTS-STARTPTS";
    if (pad / 1000.0 > 0.0) prefix += ",tpad=stop_mode=clone:stop_duration=" + fixed6(pad / 1000.0);

    // A video clip holds one framing: its still framing, else the start of
    // its move.
    VideoSegmentInput frozen = segment;
    frozen.transform.mode = "static";
    frozen.transform.static_keyframe =
        t.static_keyframe ? *t.static_keyframe : (t.ken_burns ? t.ken_burns->from : default_keyframe());
    frozen.transform.ken_burns.reset();
    const std::string leading = build_leading_visual_filters(prefix, t.rotation_degrees);
    return build_static_video_segment_filter(input_index, label, frozen, asset, canvas_w, canvas_h, fps, leading);
  }

  const std::string leading = build_leading_visual_filters(std::nullopt, t.rotation_degrees);
  if (t.mode == "static") {
    return build_static_video_segment_filter(input_index, label, segment, asset, canvas_w, canvas_h, fps, leading);
  }
  const Motion motion = resolve_transform_motion(t);
  const FitGeometry fit = segment_fit_geometry(asset, t, canvas_w, canvas_h);
  return build_ken_burns_unified_filter(input_index, label, canvas_w, canvas_h, fps, fit, motion.from, motion.to,
                                        seconds, leading, t);
}

void append_visual_asset_input_args(std::vector<std::string>& args, const ExportAssetInput& asset, double fps,
                                    double seconds) {
  if (asset.kind != "video") {
    // The image reader takes "%d" in a name for a numbered sequence; a
    // still is always the one file it names.
    args.insert(args.end(), {"-loop", "1", "-framerate", fixed6(fps), "-t", fixed6(seconds), "-f", "image2",
                             "-pattern_type", "none"});
  }
  args.push_back("-i");
  args.push_back(ffmpeg_input_path(asset.path));
}

Fallible<SegmentInputs> build_video_inputs(const std::vector<VideoSegmentInput>& segments,
                                           const std::vector<ExportAssetInput>& assets, const OutputDimensions& dims) {
  SegmentInputs out;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const VideoSegmentInput& segment = segments[i];
    const ExportAssetInput* asset = find_asset(assets, segment.asset_id);
    if (!asset) return Fallible<SegmentInputs>::failure("Asset not found for id '" + segment.asset_id + "'");
    const double seconds = segment_seconds(segment.timeline_start_ms, segment.timeline_end_ms);
    append_visual_asset_input_args(out.input_args, *asset, dims.fps, seconds);
    const std::string label = "vseg" + u(i);
    out.statements.push_back(
        build_video_segment_filter(i, label, segment, *asset, dims.width, dims.height, dims.fps, seconds));
    out.labels.push_back("[" + label + "]");
  }
  return out;
}

void push_normalized_transition(std::vector<std::string>& statements, const std::string& join,
                                const std::string& output_pad, double fps, double seconds) {
  const std::string raw = output_pad + "raw";
  statements.push_back(join + "[" + raw + "]");
  statements.push_back("[" + raw + "]trim=duration=" + fixed6(seconds) +
                       ",format=yuv420p,setsar=1,setpts=PTS-STARTPTS,fps=" + fixed6(fps) + "[" + output_pad + "]");
}

Fallible<std::string> build_video_chain(std::vector<std::string>& statements,
                                        const std::vector<VideoSegmentInput>& segments,
                                        const std::vector<std::string>& labels, double fps) {
  if (labels.empty()) return Fallible<std::string>::failure("Video filter chain requires at least one segment.");
  auto bare = [](const std::string& label) {
    std::string s = label;
    if (!s.empty() && s.front() == '[') s.erase(0, 1);
    if (!s.empty() && s.back() == ']') s.pop_back();
    return s;
  };
  if (labels.size() == 1) return bare(labels[0]);
  auto seconds = [&segments](std::size_t i) {
    return i < segments.size() ? segment_seconds(segments[i].timeline_start_ms, segments[i].timeline_end_ms) : 0.0;
  };
  std::string current = labels[0];
  double acc = seconds(0);
  const double frame = 1.0 / std::max(fps, 0.000001);
  std::string pad;
  for (std::size_t i = 0; i + 1 < labels.size(); ++i) {
    double t = 0.0;
    std::string kind = "fade";
    if (i < segments.size() && segments[i].transition_out) {
      const ImageTransitionOutInput& tr = *segments[i].transition_out;
      if (tr.type != "cut" && tr.duration_ms != 0) {
        t = std::min(tr.duration_ms / 1000.0, std::max(seconds(i) - frame, 0.0));
      }
      if (tr.type == "wipe") kind = "wipeleft";
    }
    pad = "vx" + u(i + 1);
    // The incoming clip brings one frame more than the join needs, and the
    // trim after the join cuts it off again. A join that ends on its own
    // may report its end before its last frame (after an earlier join, an
    // xfade does), and the frame-rate stage would then drop that frame; the
    // trim's end is exact.
    const std::string incoming = "[" + pad + "in]";
    std::string join = labels[i + 1] + "tpad=stop=1:stop_mode=clone" + incoming + ";";
    if (t > 0.0) {
      join += current + incoming + "xfade=transition=" + kind + ":duration=" + fixed6(t) +
              ":offset=" + fixed6(std::max(acc - t, 0.0));
      acc += seconds(i + 1) - t;
    } else {
      join += current + incoming + "concat=n=2:v=1:a=0";
      acc += seconds(i + 1);
    }
    push_normalized_transition(statements, join, pad, fps, acc);
    current = "[" + pad + "]";
  }
  return pad;
}

void append_audio_fade_filters(std::string& text, std::uint64_t fade_in_ms, std::uint64_t fade_out_ms, double seconds) {
  const double in = fade_in_ms / 1000.0;
  if (in > 0.0) text += ",afade=t=in:st=0:d=" + fixed6(in);
  const double out = fade_out_ms / 1000.0;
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
    const double start = segment.source_start_ms.value_or(0) / 1000.0;
    const double len = segment_seconds(segment.timeline_start_ms, segment.timeline_end_ms);
    const std::string label = "aseg" + u(n);

    std::string text;
    if (assets_without_audio.count(asset->asset_id)) {
      // A file without sound (a silent video clip) gives silence of the
      // segment's length.
      text = "anullsrc=r=44100:cl=stereo,atrim=0:" + fixed6(len) + ",asetpts=PTS-STARTPTS";
    } else {
      out.input_args.push_back("-i");
      out.input_args.push_back(ffmpeg_input_path(asset->path));
      text = "[" + u(next_input++) + ":a]atrim=" + fixed6(start) + ":" + fixed6(len + start) + ",asetpts=PTS-STARTPTS";
      append_audio_fade_filters(text, segment.audio_params.fade_in_ms, segment.audio_params.fade_out_ms, len);
      const double g = clamp_gain(segment.audio_params.gain.value_or(1.0));
      if (g < 1.0 - kEpsilon) text += ",volume=" + fixed6(g);
    }
    // One delay for every channel: a surround source is downmixed only
    // after this.
    if (segment.timeline_start_ms != 0) text += ",adelay=delays=" + u(segment.timeline_start_ms) + ":all=1";
    text += ",aresample=44100,aformat=sample_fmts=s16:channel_layouts=stereo[" + label + "]";
    out.statements.push_back(std::move(text));
    out.labels.push_back("[" + label + "]");
  }
  return out;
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
    pad = labels[0];
    if (!pad.empty() && pad.front() == '[') pad.erase(0, 1);
    if (!pad.empty() && pad.back() == ']') pad.pop_back();
  } else {
    std::string all;
    for (const std::string& l : labels) all += l;
    statements.push_back(all + "amix=inputs=" + u(labels.size()) +
                         ":duration=longest:dropout_transition=0:normalize=0[amixed]");
    pad = "amixed";
  }
  pad = apply_master_gain_node(statements, pad, master_gain);
  statements.push_back("[" + pad + "]apad,atrim=0:" + fixed6(total_duration_ms / 1000.0) +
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
