#pragma once
// The export request as the web interface sends it. The records are plain
// values: the reader fills them once, and the export engine only reads them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "export/fallible.h"

namespace tessavolta {

// ---------------------------------------------------------------------------
// Request records

struct TransformKeyframeInput {
  double scale = 1.0;
  double pan_x = 0.5;
  double pan_y = 0.5;
};

struct KenBurnsParamsInput {
  TransformKeyframeInput from;
  TransformKeyframeInput to;
  std::string easing;
};

struct ViewportInsetsInput {
  double left = 0.0;
  double right = 0.0;
  double top = 0.0;
  double bottom = 0.0;
};

struct ImageTransformInput {
  std::string mode;                // "static" or "kenBurns"
  std::optional<std::string> fit;  // legacy, never read
  std::optional<bool> crop_enabled;
  std::optional<TransformKeyframeInput> static_keyframe;  // key "static"
  std::optional<KenBurnsParamsInput> ken_burns;
  std::optional<std::int32_t> rotation_degrees;
  std::optional<ViewportInsetsInput> viewport_insets;
};

struct ImageTransitionOutInput {
  std::string type;  // "cut", "dissolve", "wipe"
  std::uint64_t duration_ms = 0;
};

struct SongTransitionOutInput {
  std::string type;  // "cut", "fade"
  std::uint64_t duration_ms = 0;
};

struct AudioParamsInput {
  std::uint64_t fade_in_ms = 0;
  std::uint64_t fade_out_ms = 0;
  std::optional<double> gain;
};

struct VideoSegmentInput {
  std::string clip_id;
  std::string asset_id;
  std::uint64_t timeline_start_ms = 0;
  std::uint64_t timeline_end_ms = 0;
  ImageTransformInput transform;
  std::optional<ImageTransitionOutInput> transition_out;
  std::optional<std::uint64_t> source_duration_ms;
  std::optional<std::uint64_t> source_start_ms;
};

struct AudioSegmentInput {
  std::string clip_id;
  std::string asset_id;
  std::uint64_t timeline_start_ms = 0;
  std::uint64_t timeline_end_ms = 0;
  std::optional<std::uint64_t> source_start_ms;
  AudioParamsInput audio_params;
  std::optional<std::string> source;                     // carried, not used
  std::optional<SongTransitionOutInput> transition_out;  // carried, not used
};

struct CompositionCanvasInput {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double fps = 0.0;
};

struct CompositionIrInput {
  std::uint64_t total_duration_ms = 0;
  CompositionCanvasInput canvas;
  std::vector<VideoSegmentInput> video_segments;
  std::vector<AudioSegmentInput> audio_segments;
  double master_gain = 1.0;
};

struct ExportAssetInput {
  std::string asset_id;
  std::string path;
  std::string kind;  // "image", "song", "video"
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;
  std::optional<std::uint64_t> duration_ms;
  std::optional<std::int32_t> rotation;
  // A still's EXIF orientation. ffmpeg turns (and mirrors) the picture by it
  // as it decodes it, so only the framing needs it; absent or out of range
  // counts as upright.
  std::optional<std::int32_t> orientation;
};

struct ExportJobInput {
  std::string kind;  // "muxed", "video_only", "audio_only", "audio_stem"
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;
  std::optional<double> fps;
  std::string output_path;
  std::optional<std::string> clip_id;
  CompositionIrInput ir;
};

struct RunExportRequest {
  ExportJobInput job;
  std::vector<ExportAssetInput> assets;
};

// A request that cannot be read: `field` is where, as a path from the
// request ("request.job.ir.canvas.width"), `message` the whole sentence.
struct RequestDecodeError {
  std::string field;
  std::string message;
};

using RequestDecode = std::variant<RunExportRequest, RequestDecodeError>;

// Reads the value of `run_export`'s "request" argument. Never throws.
RequestDecode decode_run_export_request(const nlohmann::json& value);
// The same from JSON text; text that is not JSON is an error of "request".
RequestDecode decode_run_export_request_text(std::string_view text);

// What a well-formed request may still hold that no export can render: a
// visual segment that ends before it starts. The refusal's message, or
// nothing.
std::optional<std::string> request_timing_error(const RunExportRequest& request);

// The frame rates a video export can mean: below one frame a second a short
// timeline becomes hours of file, above 240 the encode never ends.
constexpr double kMinExportFps = 1.0;
constexpr double kMaxExportFps = 240.0;

// A video job's frame rate (the job's own, else the canvas's) outside
// kMinExportFps..kMaxExportFps, or no number. The refusal's message, or
// nothing; sound-only jobs have no frames and are never refused here.
std::optional<std::string> request_frame_rate_error(const RunExportRequest& request);

}  // namespace tessavolta
