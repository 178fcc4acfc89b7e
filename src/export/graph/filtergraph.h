#pragma once
// Builders of the export's ffmpeg filter graphs: the framing of each visual
// segment, the input options, the chain that joins visual segments with
// cuts, cross-fades and wipes, and the audio mix. All of them are pure:
// records in, argument lists and filter statements out. A graph is its
// statements joined by ";" and is passed after "-filter_complex"; an output
// is chosen with "-map" and its pad name in brackets.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "export/request/request.h"
#include "export/timeline/frames.h"
#include "export/timeline/framing.h"
#include "export/timeline/join.h"

namespace tessavolta {

// What one encoder run needs of its graph.
struct FilterGraphPlan {
  std::vector<std::string> input_args;     // every input's options, each ending in "-i" and its path
  std::string graph;                       // statements joined by ";"
  std::optional<std::string> video_label;  // pad name without brackets, e.g. "vx4"
  std::optional<std::string> audio_label;  // e.g. "amixed_padded"
};

// Inputs of a list of segments: their options, one statement per segment,
// and the segments' output pads in brackets ("[vseg0]", "[aseg0]", …).
struct SegmentInputs {
  std::vector<std::string> input_args;
  std::vector<std::string> statements;
  std::vector<std::string> labels;
};

struct OutputDimensions {
  double fps = 0.0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Which of a segment's frames a graph makes: `count` frames from frame
// `first` of the clip (a piece of the timeline may start inside a clip).
struct SegmentFrames {
  std::uint64_t first = 0;
  std::uint64_t count = 1;
};

struct Motion {
  std::string easing;
  TransformKeyframeInput from;
  TransformKeyframeInput to;
};

// --- helpers -------------------------------------------------------------

// The statements joined by ";".
std::string join_statements(const std::vector<std::string>& statements);

// A segment's length in seconds: end minus start, 0 when the end is not
// after the start.

// The first asset whose id equals `asset_id` byte for byte.
const ExportAssetInput* find_asset(const std::vector<ExportAssetInput>& assets, std::string_view asset_id);

// A media path as an ffmpeg input that names exactly that file: a path
// that ffmpeg would take for a protocol ("name:rest") is given the "file:"
// protocol; every other path is passed unchanged.
std::string ffmpeg_input_path(std::string_view path);

// --- one visual segment --------------------------------------------------

// Where a picture enters the one scale of its framing: as it was decoded
// when that is 4:2:0 or 4:2:2 YUV (a photo's JPEG), so that no full-size
// 4:4:4 copy of it is made; anything else (RGB, grey, CMYK) at 4:4:4, since
// a scale that also converts from RGB shifts the luma of some pictures by
// half a pixel.
inline constexpr const char* kPictureScaleEntry = "format=yuv444p|yuv420p|yuvj420p|yuv422p|yuvj422p";

// The filters in front of the framing stage (a video clip's trim, the
// quarter turn), each followed by ",", or "".
std::string build_leading_visual_filters(const std::optional<std::string>& prefix,
                                         std::optional<std::int32_t> rotation_degrees);

Motion resolve_transform_motion(const ImageTransformInput& transform);

// The contain fit of the segment's turned picture on the W × H canvas. For a
// video the probed rotation counts in the width and height swap.
FitGeometry segment_fit_geometry(const ExportAssetInput& asset, const ImageTransformInput& transform,
                                 std::uint32_t canvas_w, std::uint32_t canvas_h);

// The last frame index of a move of `seconds` at `fps`: round(fps × seconds)
// − 1, at least 1. Frame n shows the framing at progress n / that.
std::uint64_t move_frame_span(double fps, double seconds);

// The framing of frame n of a move over `span` frames: `from` and `to`
// interpolated at n / span (at most 1), not yet clamped.
TransformKeyframeInput move_keyframe_at(const TransformKeyframeInput& from, const TransformKeyframeInput& to,
                                        double span, std::uint64_t n);

// The size a moving still is scaled to, once: the largest it takes on the
// canvas in `frames`, rounded up to even, at most 8192 a side.
std::pair<std::uint32_t, std::uint32_t> move_picture_size(const FitGeometry& fit, const TransformKeyframeInput& from,
                                                          const TransformKeyframeInput& to, double span,
                                                          const SegmentFrames& frames);

// The canvas a clip's statement draws on, W × H at F, and which of the
// clip's frames it makes.
struct FrameTarget {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double fps = 0.0;
  SegmentFrames frames;
};
// The job's canvas with the given frames of the clip.
FrameTarget frame_target(const OutputDimensions& dims, const SegmentFrames& frames);

// A pad of a graph, named bare ("vseg0"); `ref` is how statements and maps
// write it.
struct Pad {
  std::string name;
  std::string ref() const;
};

// How a clip sits on the canvas: the contain fit of its turned picture, its
// move from `from` to `to` over `seconds` (equal keyframes: one framing
// held), the filters in front of the framing stage, the transform whose
// crop insets mask the canvas, and whether the input is a still's one
// frame rather than a video's frames.
struct ClipFraming {
  FitGeometry fit;
  TransformKeyframeInput from;
  TransformKeyframeInput to;
  double seconds = 0.0;
  std::string leading;
  ImageTransformInput transform;
  bool still = true;
};

// The segment's statement, reading "[{input}:v]" and ending in `out`:
// exactly the target's frames of the clip, on its canvas, with the clip's
// framing. A still's input is its one frame (append_visual_asset_input_args).
std::string build_video_segment_filter(std::size_t input_index, const Pad& out, const VideoSegmentInput& segment,
                                       const ExportAssetInput& asset, double seconds, const FrameTarget& target);
// The same for the whole clip, as many frames as start within `seconds`.
std::string build_video_segment_filter(std::size_t input_index, const Pad& out, const VideoSegmentInput& segment,
                                       const ExportAssetInput& asset, const OutputDimensions& dims, double seconds);
SegmentFrames whole_segment_frames(double fps, double seconds);

// A segment held at one framing (its still framing, or a video clip's).
std::string build_static_video_segment_filter(std::size_t input_index, const Pad& out, const VideoSegmentInput& segment,
                                              const ExportAssetInput& asset, const FrameTarget& target,
                                              const std::string& leading);

// The framing stage moving from the framing's `from` to its `to` (frame n
// at progress n / move_frame_span); equal keyframes give a still framing.
std::string build_ken_burns_unified_filter(std::size_t input_index, const Pad& out, const FrameTarget& target,
                                           const ClipFraming& framing);

// The canvas rectangle the clip's crop insets leave visible, as its frames
// are masked to it (black outside, frames stay W × H): none when the whole
// canvas shows, an empty one when nothing does.
std::optional<Viewport> viewport_window(const ImageTransformInput& transform, std::uint32_t canvas_w,
                                        std::uint32_t canvas_h);

// Whether a clip is a still held at one framing on this canvas: not moving,
// or moving between keyframes that the clamp makes equal.
bool held_still(const VideoSegmentInput& segment, const ExportAssetInput& asset, std::uint32_t canvas_w,
                std::uint32_t canvas_h);

// The one frame of a held still, as a filter chain (for "-vf") from its
// picture to the canvas, masked, in 4:2:0: the stages its statement repeats.
// `reduced`: the picture comes decoded at a reduced size, which the cut-out
// follows.
std::string held_still_filter(const VideoSegmentInput& segment, const ExportAssetInput& asset, std::uint32_t canvas_w,
                              std::uint32_t canvas_h, bool reduced);

// --- the visual chain ----------------------------------------------------

// Inputs and statements of every video segment; input i is segment i.
// Fails with "Asset not found for id '{}'".
Fallible<SegmentInputs> build_video_inputs(const std::vector<VideoSegmentInput>& segments,
                                           const std::vector<ExportAssetInput>& assets, const OutputDimensions& dims);

// A video file: "-i" path. A still: read as exactly the one file it names,
// one frame.
void append_visual_asset_input_args(std::vector<std::string>& args, const ExportAssetInput& asset);

// The blends between neighbouring clips, as the join takes them.
std::vector<JoinEdge> join_edges(const std::vector<ClipFrames>& frames);

// Joins the segments' pads in order, placed on the frames of clip_frames;
// appends its statements and returns the final pad name ("vseg0" for one
// segment).
Fallible<std::string> build_video_chain(std::vector<std::string>& statements,
                                        const std::vector<VideoSegmentInput>& segments,
                                        const std::vector<std::string>& labels, double fps);

// A pad of a graph is named bare ("vseg0") and written in brackets
// ("[vseg0]") in statements and maps; these two are the only conversions.
std::string pad_ref(std::string_view name);
std::string pad_name(std::string_view written);

// --- audio ---------------------------------------------------------------

// Inputs and statements of every audio segment, inputs numbered from
// `first_input_index`. A segment whose asset is listed in
// `assets_without_audio` needs no input: it is silence of its length, and
// the inputs after it are numbered on without a gap.
Fallible<SegmentInputs> build_audio_inputs(const std::vector<AudioSegmentInput>& segments,
                                           const std::vector<ExportAssetInput>& assets, std::size_t first_input_index,
                                           const std::set<std::string>& assets_without_audio = {});

void append_audio_fade_filters(std::string& text, std::uint64_t fade_in_ms, std::uint64_t fade_out_ms, double seconds);

// One audio clip, as the mix and the stem both take it: its stretch of the
// source trimmed, faded on the timeline's stretch, gained (a gain that is no
// number is silence), delayed to its place and brought to the mix's format.
struct AudioClipChain {
  std::string source;         // the input pad, "[3:a]"; empty: silence of the stretch
  double from_seconds = 0.0;  // of the source
  double to_seconds = 0.0;
  double stretch_seconds = 0.0;  // on the timeline, where the fades sit
  AudioParamsInput params;
  std::uint64_t delay_ms = 0;
  std::string label;  // the statement's output pad, without brackets
};
std::string audio_clip_statement(const AudioClipChain& clip);

// The length of an audio clip's stretch of the timeline, 0 when it ends
// before it starts.
std::uint64_t audio_stretch_ms(const AudioSegmentInput& segment);

// Mixes the labels, applies the master gain, pads and trims to the
// timeline's length; returns "amixed_padded".
Fallible<std::string> build_audio_chain(std::vector<std::string>& statements, const std::vector<std::string>& labels,
                                        std::uint64_t total_duration_ms, double master_gain);

std::string apply_master_gain_node(std::vector<std::string>& statements, const std::string& pad, double master_gain);

// --- job level -----------------------------------------------------------

Fallible<OutputDimensions> resolve_dimensions(const ExportJobInput& job);

std::vector<std::string> concat_input_args(const std::vector<std::string>& first,
                                           const std::vector<std::string>& second);

}  // namespace tessavolta
