/*
 * Turns the JSON of an export request into typed records, and checks two things about their values
 * afterwards. Each record has a decode function that wraps the JSON object in a RecordReader and
 * reads it through Fields, passing nested objects to further decoders together with their path.
 * The first bad value throws DecodeFailure, which unwinds all of them at once and becomes a
 * RequestDecodeError at the public entry. Decoding looks at types and integer ranges only;
 * request_timing_error and request_frame_rate_error are separate calls on the decoded request.
 */
#include "export/request/request.h"

#include <cmath>
#include <limits>

#include "wire/message_limits.h"
#include "wire/number_text.h"

namespace tessavolta {
namespace {

using json = nlohmann::json;

// Thrown inside the reader only; decode_run_export_request turns it into a value.
struct DecodeFailure {
  std::string field;
  std::string message;
};

// A whole number written with a fraction keeps its ".0": that is why a
// whole number was refused.
std::string shown(const json& value) {
  if (value.is_number_float()) {
    const double number = value.get<double>();
    // Fractions such as 2.5, numbers from 1e21 up, and NaN or infinity go to number_text. A whole
    // float such as 2.0 falls through to the JSON form, which keeps the ".0" that explains the
    // refusal.
    if (!(std::trunc(number) == number && std::fabs(number) < 1e21)) return number_text(number);
  }
  return json_head(value, 60);
}

// A null `got` means the key is absent. A width of "wide" gives "Invalid export request:
// request.job.width must be a whole number from 0 to 4294967295, got ...", ending in the value as
// shown() writes it. Being noreturn lets callers go on without a return of their own.
[[noreturn]] void fail(const std::string& field, const std::string& expected, const json* got) {
  std::string message = "Invalid export request: " + field + " must be " + expected;
  message += got ? ", got " + shown(*got) : ", but it is missing";
  throw DecodeFailure{field, message};
}

// One record: a JSON object whose fields are read by key.
class RecordReader {
 public:
  RecordReader(const json& value, std::string path) : value_(value), path_(std::move(path)) {
    // Later lookups by key rely on this check having passed.
    if (!value.is_object()) fail(path_, "an object", &value);
  }

  std::string path(const char* key) const { return path_ + "." + key; }

  // The field's value; nullptr when absent. A JSON null is returned as is.
  const json* raw(const char* key) const {
    auto it = value_.find(key);
    return it == value_.end() ? nullptr : &*it;
  }

  // Required: present and not null.
  const json& required(const char* key, const char* expected) const {
    // Absent and null are both refused, but with different messages: passing the null value on
    // makes the text say what was received instead of "it is missing".
    const json* v = raw(key);
    if (!v) fail(path(key), expected, nullptr);
    if (v->is_null()) fail(path(key), expected, v);
    return *v;
  }

  // Optional: absent and null both mean "not given".
  const json* optional(const char* key) const {
    const json* v = raw(key);
    return (v && !v->is_null()) ? v : nullptr;
  }

 private:
  // A reference, not a copy: the JSON value must outlive the reader. The decoders meet this by
  // keeping the reader as a local while the caller holds the value.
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
    // Refuses 3.0 and "3" for their type and -3 for its sign. Once past this, reading the value as
    // unsigned cannot wrap.
    fail(field, expected, &v);
  }
  const auto value = v.get<std::uint64_t>();
  // For a 32-bit field 4294967295 passes and 4294967296 is refused here, before as_u32 narrows it.
  if (value > max) fail(field, expected, &v);
  return value;
}

std::uint32_t as_u32(const json& v, const std::string& field) {
  return static_cast<std::uint32_t>(as_unsigned(v, field, std::numeric_limits<std::uint32_t>::max(), kU32));
}

std::uint64_t as_u64(const json& v, const std::string& field) {
  // With the largest 64-bit value as the limit, only the type and sign tests can refuse.
  return as_unsigned(v, field, std::numeric_limits<std::uint64_t>::max(), kU64);
}

std::int32_t as_i32(const json& v, const std::string& field) {
  // Unsigned values are handled first because is_number_integer is true for them as well, and a
  // huge one read as signed would turn negative. The limit is therefore compared in unsigned form:
  // 2147483648 is refused before the cast.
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
  // Reached by whatever is not an integer, such as 90.0, text or null.
  fail(field, kI32, &v);
}

double as_float(const json& v, const std::string& field) {
  // Integers are accepted too, so a frame rate of 30 reads as 30.0.
  if (!v.is_number()) fail(field, kFloat, &v);
  return v.get<double>();
}

// Typed field access on a record.
struct Fields {
  // Refers to the reader declared just before it in each decoder, so it must not outlive that
  // function.
  const RecordReader& r;

  // The key is used twice, to find the value and to build the path for the message, so the two
  // cannot drift apart. The same expected text serves a missing value and one of the wrong type.
  std::string text(const char* key) const { return as_text(r.required(key, kText), r.path(key)); }
  std::uint32_t u32(const char* key) const { return as_u32(r.required(key, kU32), r.path(key)); }
  std::uint64_t u64(const char* key) const { return as_u64(r.required(key, kU64), r.path(key)); }
  double f64(const char* key) const { return as_float(r.required(key, kFloat), r.path(key)); }

  std::optional<std::string> opt_text(const char* key) const {
    // Only an absent or null value gives an empty optional. A value of the wrong type still fails
    // the whole request.
    const json* v = r.optional(key);
    return v ? std::optional(as_text(*v, r.path(key))) : std::nullopt;
  }
  std::optional<bool> opt_flag(const char* key) const {
    const json* v = r.optional(key);
    return v ? std::optional(as_flag(*v, r.path(key))) : std::nullopt;
  }
  std::optional<std::uint32_t> opt_u32(const char* key) const {
    const json* v = r.optional(key);
    return v ? std::optional(as_u32(*v, r.path(key))) : std::nullopt;
  }
  std::optional<std::uint64_t> opt_u64(const char* key) const {
    const json* v = r.optional(key);
    return v ? std::optional(as_u64(*v, r.path(key))) : std::nullopt;
  }
  std::optional<std::int32_t> opt_i32(const char* key) const {
    const json* v = r.optional(key);
    return v ? std::optional(as_i32(*v, r.path(key))) : std::nullopt;
  }
  std::optional<double> opt_f64(const char* key) const {
    const json* v = r.optional(key);
    return v ? std::optional(as_float(*v, r.path(key))) : std::nullopt;
  }

  template <class Decode>
  auto record(const char* key, Decode decode) const {
    return decode(r.required(key, "an object"), r.path(key));
  }
  template <class Decode>
  auto opt_record(const char* key, Decode decode) const
      -> std::optional<decltype(decode(std::declval<const json&>(), std::string()))> {
    // The decoder runs only when there is a value, so fields required inside the record are not
    // demanded when the record itself is left out.
    const json* v = r.optional(key);
    if (!v) return std::nullopt;
    return decode(*v, r.path(key));
  }
  template <class Decode>
  auto list(const char* key, Decode decode) const {
    // The list must be present, but it may be empty.
    const json& v = r.required(key, kList);
    const std::string field = r.path(key);
    if (!v.is_array()) fail(field, kList, &v);
    std::vector<decltype(decode(v, field))> out;
    out.reserve(v.size());
    for (std::size_t n = 0; n < v.size(); ++n) {
      // The position becomes part of the path, counted from 0: a bad third asset without a path is
      // reported as "request.assets[2].path".
      out.push_back(decode(v[n], field + "[" + std::to_string(n) + "]"));
    }
    return out;
  }
};

TransformKeyframeInput decode_keyframe(const json& v, const std::string& path) {
  RecordReader r(v, path);
  Fields f{r};
  // Values go into the struct by position, so their order must match its members. Braces also
  // evaluate left to right, which makes the first bad field in this order the one reported.
  return {f.f64("scale"), f.f64("panX"), f.f64("panY")};
}

KenBurnsParamsInput decode_ken_burns(const json& v, const std::string& path) {
  RecordReader r(v, path);
  Fields f{r};
  KenBurnsParamsInput out;
  out.from = f.record("from", decode_keyframe);
  out.to = f.record("to", decode_keyframe);
  out.easing = f.text("easing");
  return out;
}

ViewportInsetsInput decode_insets(const json& v, const std::string& path) {
  RecordReader r(v, path);
  Fields f{r};
  // Positional as well: left, right, top, bottom, as the struct declares them.
  return {f.f64("left"), f.f64("right"), f.f64("top"), f.f64("bottom")};
}

ImageTransformInput decode_transform(const json& v, const std::string& path) {
  RecordReader r(v, path);
  Fields f{r};
  ImageTransformInput out;
  // The mode is taken as any text, and is not compared with which of "static" and "kenBurns" is
  // present.
  out.mode = f.text("mode");
  out.fit = f.opt_text("fit");
  out.crop_enabled = f.opt_flag("cropEnabled");
  out.static_keyframe = f.opt_record("static", decode_keyframe);
  out.ken_burns = f.opt_record("kenBurns", decode_ken_burns);
  out.rotation_degrees = f.opt_i32("rotationDegrees");
  out.viewport_insets = f.opt_record("viewportInsets", decode_insets);
  return out;
}

ImageTransitionOutInput decode_image_transition(const json& v, const std::string& path) {
  RecordReader r(v, path);
  Fields f{r};
  return {f.text("type"), f.u64("durationMs")};
}

SongTransitionOutInput decode_song_transition(const json& v, const std::string& path) {
  RecordReader r(v, path);
  Fields f{r};
  return {f.text("type"), f.u64("durationMs")};
}

AudioParamsInput decode_audio_params(const json& v, const std::string& path) {
  RecordReader r(v, path);
  Fields f{r};
  AudioParamsInput out;
  out.fade_in_ms = f.u64("fadeInMs");
  out.fade_out_ms = f.u64("fadeOutMs");
  out.gain = f.opt_f64("gain");
  return out;
}

VideoSegmentInput decode_video_segment(const json& v, const std::string& path) {
  RecordReader r(v, path);
  Fields f{r};
  VideoSegmentInput out;
  out.clip_id = f.text("clipId");
  out.asset_id = f.text("assetId");
  // Start and end are read independently; request_timing_error compares them later.
  out.timeline_start_ms = f.u64("timelineStartMs");
  out.timeline_end_ms = f.u64("timelineEndMs");
  out.transform = f.record("transform", decode_transform);
  out.transition_out = f.opt_record("transitionOut", decode_image_transition);
  out.source_duration_ms = f.opt_u64("sourceDurationMs");
  out.source_start_ms = f.opt_u64("sourceStartMs");
  return out;
}

AudioSegmentInput decode_audio_segment(const json& v, const std::string& path) {
  RecordReader r(v, path);
  Fields f{r};
  AudioSegmentInput out;
  out.clip_id = f.text("clipId");
  out.asset_id = f.text("assetId");
  out.timeline_start_ms = f.u64("timelineStartMs");
  out.timeline_end_ms = f.u64("timelineEndMs");
  out.source_start_ms = f.opt_u64("sourceStartMs");
  out.audio_params = f.record("audioParams", decode_audio_params);
  out.source = f.opt_text("source");
  out.transition_out = f.opt_record("transitionOut", decode_song_transition);
  return out;
}

CompositionCanvasInput decode_canvas(const json& v, const std::string& path) {
  RecordReader r(v, path);
  Fields f{r};
  return {f.u32("width"), f.u32("height"), f.f64("fps")};
}

CompositionIrInput decode_ir(const json& v, const std::string& path) {
  RecordReader r(v, path);
  Fields f{r};
  CompositionIrInput out;
  out.total_duration_ms = f.u64("totalDurationMs");
  out.canvas = f.record("canvas", decode_canvas);
  out.video_segments = f.list("videoSegments", decode_video_segment);
  out.audio_segments = f.list("audioSegments", decode_audio_segment);
  // masterGain may be absent (full volume) but not null.
  if (const json* gain = r.raw("masterGain")) {
    // A null reaches as_float and is refused there. With the key absent, the struct's default of
    // 1.0 stays.
    out.master_gain = as_float(*gain, r.path("masterGain"));
  }
  return out;
}

ExportAssetInput decode_asset(const json& v, const std::string& path) {
  RecordReader r(v, path);
  Fields f{r};
  ExportAssetInput out;
  out.asset_id = f.text("assetId");
  out.path = f.text("path");
  out.kind = f.text("kind");
  out.width = f.opt_u32("width");
  out.height = f.opt_u32("height");
  out.duration_ms = f.opt_u64("durationMs");
  out.rotation = f.opt_i32("rotation");
  out.orientation = f.opt_i32("orientation");
  return out;
}

ExportJobInput decode_job(const json& v, const std::string& path) {
  RecordReader r(v, path);
  Fields f{r};
  ExportJobInput out;
  // An unknown kind is accepted here; request_frame_rate_error just treats it as a job without a
  // frame rate to check.
  out.kind = f.text("kind");
  out.width = f.opt_u32("width");
  out.height = f.opt_u32("height");
  // Left empty when not given, so that the canvas's rate can stand in later.
  out.fps = f.opt_f64("fps");
  out.output_path = f.text("outputPath");
  out.clip_id = f.opt_text("clipId");
  out.ir = f.record("ir", decode_ir);
  return out;
}

RunExportRequest decode_request(const json& v, const std::string& path) {
  RecordReader r(v, path);
  Fields f{r};
  RunExportRequest out;
  out.job = f.record("job", decode_job);
  out.assets = f.list("assets", decode_asset);
  return out;
}

}  // namespace

RequestDecode decode_run_export_request(const nlohmann::json& value) {
  try {
    // The path starts with "request", and each nested decoder appends its own key or index to it.
    return decode_request(value, "request");
  } catch (const DecodeFailure& failure) {
    // DecodeFailure does not derive from std::exception, so it needs this handler of its own,
    // which keeps the exact field. Other exceptions can only be reported against the request as a
    // whole.
    return RequestDecodeError{failure.field, failure.message};
  } catch (const std::exception& e) {
    return RequestDecodeError{"request", std::string("Invalid export request: ") + e.what()};
  }
}

RequestDecode decode_run_export_request_text(std::string_view text) {
  // The last argument turns parse exceptions off; bad text then comes back as a discarded value.
  json value = json::parse(text.begin(), text.end(), nullptr, false);
  if (value.is_discarded()) {
    return RequestDecodeError{"request", "Invalid export request: request is not valid JSON"};
  }
  return decode_run_export_request(value);
}

std::optional<std::string> request_timing_error(const RunExportRequest& request) {
  for (const VideoSegmentInput& seg : request.job.ir.video_segments) {
    // Equal times pass, so a segment of zero length is not refused. From 5000 to 4000 it is, and
    // the first such segment ends the search.
    if (seg.timeline_end_ms < seg.timeline_start_ms) {
      return "Video segment '" + seg.clip_id + "' ends at " + std::to_string(seg.timeline_end_ms) +
             " ms, before its start at " + std::to_string(seg.timeline_start_ms) + " ms.";
    }
  }
  return std::nullopt;
}

std::optional<std::string> request_frame_rate_error(const RunExportRequest& request) {
  const ExportJobInput& job = request.job;
  if (job.kind != "muxed" && job.kind != "video_only") return std::nullopt;
  // The canvas rate is used only when the job gives none. A job rate of 0 counts as given and is
  // refused, even if the canvas says 30.
  const double fps = job.fps.value_or(job.ir.canvas.fps);
  // Written as "not inside" so that NaN is refused too.
  if (fps >= kMinExportFps && fps <= kMaxExportFps) return std::nullopt;
  return "Export frame rate must be between 1 and 240 frames per second, not " + number_text(fps) + ".";
}

}  // namespace tessavolta
