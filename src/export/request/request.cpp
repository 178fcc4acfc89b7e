#include "export/request/request.h"

#include <limits>

#include "wire/message_limits.h"

namespace tessavolta {
namespace {

using json = nlohmann::json;

// Thrown inside the reader only; decode_run_export_request turns it into a value.
struct DecodeFailure {
  std::string field;
  std::string message;
};

std::string shown(const json& value) { return json_head(value, 60); }

[[noreturn]] void fail(const std::string& field, const std::string& expected, const json* got) {
  std::string message = "Invalid export request: " + field + " must be " + expected;
  message += got ? ", got " + shown(*got) : ", but it is missing";
  throw DecodeFailure{field, message};
}

// One record, in its object form or its array form (field values in
// declared order). Fields are addressed by index and key together.
class RecordReader {
 public:
  RecordReader(const json& value, std::string path, std::size_t fields, std::size_t min_array_fields)
      : value_(value), path_(std::move(path)) {
    if (value.is_object()) return;
    if (value.is_array()) {
      const std::size_t n = value.size();
      if (n < min_array_fields || n > fields) {
        std::string expected = min_array_fields == fields ? "an array of " + std::to_string(fields) + " values"
                                                          : "an array of " + std::to_string(min_array_fields) + " to " +
                                                                std::to_string(fields) + " values";
        fail(path_, "an object or " + expected, &value);
      }
      return;
    }
    fail(path_, "an object", &value);
  }
  RecordReader(const json& value, std::string path, std::size_t fields)
      : RecordReader(value, std::move(path), fields, fields) {}

  std::string path(const char* key) const { return path_ + "." + key; }

  // The field's value; nullptr when absent. A JSON null is returned as is.
  const json* raw(std::size_t index, const char* key) const {
    if (value_.is_object()) {
      auto it = value_.find(key);
      return it == value_.end() ? nullptr : &*it;
    }
    return index < value_.size() ? &value_[index] : nullptr;
  }

  // Required: present and not null.
  const json& required(std::size_t index, const char* key, const char* expected) const {
    const json* v = raw(index, key);
    if (!v) fail(path(key), expected, nullptr);
    if (v->is_null()) fail(path(key), expected, v);
    return *v;
  }

  // Optional: absent and null both mean "not given".
  const json* optional(std::size_t index, const char* key) const {
    const json* v = raw(index, key);
    return (v && !v->is_null()) ? v : nullptr;
  }

 private:
  const json& value_;
  std::string path_;
};

constexpr const char* kText = "a string";
constexpr const char* kFlag = "true or false";
constexpr const char* kU32 = "a whole number from 0 to 4294967295";
constexpr const char* kU64 = "a whole number from 0 to 18446744073709551615";
constexpr const char* kI32 = "a whole number from -2147483648 to 2147483647";
constexpr const char* kFloat = "a number";
constexpr const char* kList = "an array";

std::string as_text(const json& v, const std::string& field) {
  if (!v.is_string()) fail(field, kText, &v);
  return v.get<std::string>();
}

bool as_flag(const json& v, const std::string& field) {
  if (!v.is_boolean()) fail(field, kFlag, &v);
  return v.get<bool>();
}

// Integers come only as JSON numbers written without fraction or exponent;
// the JSON reader keeps those apart from floating-point numbers.
std::uint64_t as_unsigned(const json& v, const std::string& field, std::uint64_t max, const char* expected) {
  // A value built in code may hold a non-negative integer as signed.
  if (!v.is_number_integer() || (!v.is_number_unsigned() && v.get<std::int64_t>() < 0)) {
    fail(field, expected, &v);
  }
  const auto value = v.get<std::uint64_t>();
  if (value > max) fail(field, expected, &v);
  return value;
}

std::uint32_t as_u32(const json& v, const std::string& field) {
  return static_cast<std::uint32_t>(as_unsigned(v, field, std::numeric_limits<std::uint32_t>::max(), kU32));
}

std::uint64_t as_u64(const json& v, const std::string& field) {
  return as_unsigned(v, field, std::numeric_limits<std::uint64_t>::max(), kU64);
}

std::int32_t as_i32(const json& v, const std::string& field) {
  if (v.is_number_unsigned()) {
    if (v.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
      fail(field, kI32, &v);
    }
    return static_cast<std::int32_t>(v.get<std::uint64_t>());
  }
  if (v.is_number_integer()) {
    const auto value = v.get<std::int64_t>();
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
      fail(field, kI32, &v);
    }
    return static_cast<std::int32_t>(value);
  }
  fail(field, kI32, &v);
}

double as_float(const json& v, const std::string& field) {
  if (!v.is_number()) fail(field, kFloat, &v);
  return v.get<double>();
}

// Typed field access on a record.
struct Fields {
  const RecordReader& r;

  std::string text(std::size_t i, const char* key) const { return as_text(r.required(i, key, kText), r.path(key)); }
  std::uint32_t u32(std::size_t i, const char* key) const { return as_u32(r.required(i, key, kU32), r.path(key)); }
  std::uint64_t u64(std::size_t i, const char* key) const { return as_u64(r.required(i, key, kU64), r.path(key)); }
  double f64(std::size_t i, const char* key) const { return as_float(r.required(i, key, kFloat), r.path(key)); }

  std::optional<std::string> opt_text(std::size_t i, const char* key) const {
    const json* v = r.optional(i, key);
    return v ? std::optional(as_text(*v, r.path(key))) : std::nullopt;
  }
  std::optional<bool> opt_flag(std::size_t i, const char* key) const {
    const json* v = r.optional(i, key);
    return v ? std::optional(as_flag(*v, r.path(key))) : std::nullopt;
  }
  std::optional<std::uint32_t> opt_u32(std::size_t i, const char* key) const {
    const json* v = r.optional(i, key);
    return v ? std::optional(as_u32(*v, r.path(key))) : std::nullopt;
  }
  std::optional<std::uint64_t> opt_u64(std::size_t i, const char* key) const {
    const json* v = r.optional(i, key);
    return v ? std::optional(as_u64(*v, r.path(key))) : std::nullopt;
  }
  std::optional<std::int32_t> opt_i32(std::size_t i, const char* key) const {
    const json* v = r.optional(i, key);
    return v ? std::optional(as_i32(*v, r.path(key))) : std::nullopt;
  }
  std::optional<double> opt_f64(std::size_t i, const char* key) const {
    const json* v = r.optional(i, key);
    return v ? std::optional(as_float(*v, r.path(key))) : std::nullopt;
  }

  template <class Decode>
  auto record(std::size_t i, const char* key, Decode decode) const {
    return decode(r.required(i, key, "an object"), r.path(key));
  }
  template <class Decode>
  auto opt_record(std::size_t i, const char* key, Decode decode) const
      -> std::optional<decltype(decode(std::declval<const json&>(), std::string()))> {
    const json* v = r.optional(i, key);
    if (!v) return std::nullopt;
    return decode(*v, r.path(key));
  }
  template <class Decode>
  auto list(std::size_t i, const char* key, Decode decode) const {
    const json& v = r.required(i, key, kList);
    const std::string field = r.path(key);
    if (!v.is_array()) fail(field, kList, &v);
    std::vector<decltype(decode(v, field))> out;
    out.reserve(v.size());
    for (std::size_t n = 0; n < v.size(); ++n) {
      out.push_back(decode(v[n], field + "[" + std::to_string(n) + "]"));
    }
    return out;
  }
};

TransformKeyframeInput decode_keyframe(const json& v, const std::string& path) {
  RecordReader r(v, path, 3);
  Fields f{r};
  return {f.f64(0, "scale"), f.f64(1, "panX"), f.f64(2, "panY")};
}

KenBurnsParamsInput decode_ken_burns(const json& v, const std::string& path) {
  RecordReader r(v, path, 3);
  Fields f{r};
  KenBurnsParamsInput out;
  out.from = f.record(0, "from", decode_keyframe);
  out.to = f.record(1, "to", decode_keyframe);
  out.easing = f.text(2, "easing");
  return out;
}

ViewportInsetsInput decode_insets(const json& v, const std::string& path) {
  RecordReader r(v, path, 4);
  Fields f{r};
  return {f.f64(0, "left"), f.f64(1, "right"), f.f64(2, "top"), f.f64(3, "bottom")};
}

ImageTransformInput decode_transform(const json& v, const std::string& path) {
  RecordReader r(v, path, 7);
  Fields f{r};
  ImageTransformInput out;
  out.mode = f.text(0, "mode");
  out.fit = f.opt_text(1, "fit");
  out.crop_enabled = f.opt_flag(2, "cropEnabled");
  out.static_keyframe = f.opt_record(3, "static", decode_keyframe);
  out.ken_burns = f.opt_record(4, "kenBurns", decode_ken_burns);
  out.rotation_degrees = f.opt_i32(5, "rotationDegrees");
  out.viewport_insets = f.opt_record(6, "viewportInsets", decode_insets);
  return out;
}

ImageTransitionOutInput decode_image_transition(const json& v, const std::string& path) {
  RecordReader r(v, path, 2);
  Fields f{r};
  return {f.text(0, "type"), f.u64(1, "durationMs")};
}

SongTransitionOutInput decode_song_transition(const json& v, const std::string& path) {
  RecordReader r(v, path, 2);
  Fields f{r};
  return {f.text(0, "type"), f.u64(1, "durationMs")};
}

AudioParamsInput decode_audio_params(const json& v, const std::string& path) {
  RecordReader r(v, path, 3);
  Fields f{r};
  AudioParamsInput out;
  out.fade_in_ms = f.u64(0, "fadeInMs");
  out.fade_out_ms = f.u64(1, "fadeOutMs");
  out.gain = f.opt_f64(2, "gain");
  return out;
}

VideoSegmentInput decode_video_segment(const json& v, const std::string& path) {
  RecordReader r(v, path, 8);
  Fields f{r};
  VideoSegmentInput out;
  out.clip_id = f.text(0, "clipId");
  out.asset_id = f.text(1, "assetId");
  out.timeline_start_ms = f.u64(2, "timelineStartMs");
  out.timeline_end_ms = f.u64(3, "timelineEndMs");
  out.transform = f.record(4, "transform", decode_transform);
  out.transition_out = f.opt_record(5, "transitionOut", decode_image_transition);
  out.source_duration_ms = f.opt_u64(6, "sourceDurationMs");
  out.source_start_ms = f.opt_u64(7, "sourceStartMs");
  return out;
}

AudioSegmentInput decode_audio_segment(const json& v, const std::string& path) {
  RecordReader r(v, path, 8);
  Fields f{r};
  AudioSegmentInput out;
  out.clip_id = f.text(0, "clipId");
  out.asset_id = f.text(1, "assetId");
  out.timeline_start_ms = f.u64(2, "timelineStartMs");
  out.timeline_end_ms = f.u64(3, "timelineEndMs");
  out.source_start_ms = f.opt_u64(4, "sourceStartMs");
  out.audio_params = f.record(5, "audioParams", decode_audio_params);
  out.source = f.opt_text(6, "source");
  out.transition_out = f.opt_record(7, "transitionOut", decode_song_transition);
  return out;
}

CompositionCanvasInput decode_canvas(const json& v, const std::string& path) {
  RecordReader r(v, path, 3);
  Fields f{r};
  return {f.u32(0, "width"), f.u32(1, "height"), f.f64(2, "fps")};
}

CompositionIrInput decode_ir(const json& v, const std::string& path) {
  // The array form may stop before masterGain.
  RecordReader r(v, path, 5, 4);
  Fields f{r};
  CompositionIrInput out;
  out.total_duration_ms = f.u64(0, "totalDurationMs");
  out.canvas = f.record(1, "canvas", decode_canvas);
  out.video_segments = f.list(2, "videoSegments", decode_video_segment);
  out.audio_segments = f.list(3, "audioSegments", decode_audio_segment);
  // masterGain may be absent (full volume) but not null.
  if (const json* gain = r.raw(4, "masterGain")) {
    out.master_gain = as_float(*gain, r.path("masterGain"));
  }
  return out;
}

ExportAssetInput decode_asset(const json& v, const std::string& path) {
  RecordReader r(v, path, 7);
  Fields f{r};
  ExportAssetInput out;
  out.asset_id = f.text(0, "assetId");
  out.path = f.text(1, "path");
  out.kind = f.text(2, "kind");
  out.width = f.opt_u32(3, "width");
  out.height = f.opt_u32(4, "height");
  out.duration_ms = f.opt_u64(5, "durationMs");
  out.rotation = f.opt_i32(6, "rotation");
  return out;
}

ExportJobInput decode_job(const json& v, const std::string& path) {
  RecordReader r(v, path, 7);
  Fields f{r};
  ExportJobInput out;
  out.kind = f.text(0, "kind");
  out.width = f.opt_u32(1, "width");
  out.height = f.opt_u32(2, "height");
  out.fps = f.opt_f64(3, "fps");
  out.output_path = f.text(4, "outputPath");
  out.clip_id = f.opt_text(5, "clipId");
  out.ir = f.record(6, "ir", decode_ir);
  return out;
}

RunExportRequest decode_request(const json& v, const std::string& path) {
  RecordReader r(v, path, 2);
  Fields f{r};
  RunExportRequest out;
  out.job = f.record(0, "job", decode_job);
  out.assets = f.list(1, "assets", decode_asset);
  return out;
}

}  // namespace

RequestDecode decode_run_export_request(const nlohmann::json& value) {
  try {
    return decode_request(value, "request");
  } catch (const DecodeFailure& failure) {
    return RequestDecodeError{failure.field, failure.message};
  } catch (const std::exception& e) {
    return RequestDecodeError{"request", std::string("Invalid export request: ") + e.what()};
  }
}

RequestDecode decode_run_export_request_text(std::string_view text) {
  json value = json::parse(text.begin(), text.end(), nullptr, false);
  if (value.is_discarded()) {
    return RequestDecodeError{"request", "Invalid export request: request is not valid JSON"};
  }
  return decode_run_export_request(value);
}

std::optional<std::string> request_timing_error(const RunExportRequest& request) {
  for (const VideoSegmentInput& seg : request.job.ir.video_segments) {
    if (seg.timeline_end_ms < seg.timeline_start_ms) {
      return "Video segment '" + seg.clip_id + "' ends at " + std::to_string(seg.timeline_end_ms) +
             " ms, before its start at " + std::to_string(seg.timeline_start_ms) + " ms.";
    }
  }
  return std::nullopt;
}

}  // namespace tessavolta
