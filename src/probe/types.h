#pragma once
// Records of media probing as the page receives them, and the batch probe's
// item and progress records. Every key of a record is always written; an
// unknown value is null.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

namespace tessavolta {

struct MediaProbe {
  std::optional<std::uint64_t> duration_ms;
  std::optional<std::uint32_t> width;   // as stored, before rotation
  std::optional<std::uint32_t> height;  // as stored, before rotation
  std::optional<std::uint32_t> sample_rate;
  std::optional<std::uint32_t> channels;
  std::optional<std::int32_t> rotation;  // degrees, as the file states it
  std::optional<bool> has_audio_stream;  // null only from verify_media_inspector
  // A still picture's EXIF orientation, 1..8 (1 when it has none, or one out
  // of range); null for every other kind of media. Always set for a picture,
  // so that a stored picture probe without it is known to predate it.
  std::optional<std::uint32_t> orientation;

  bool operator==(const MediaProbe&) const = default;
};

// NotAllowed: the host refused the path before anything read it (it lies
// outside what the page may read), which the page tells apart from a file
// the inspector failed on. TooLarge: a picture larger than the app can
// decode, refused with a message in the user's words that the page shows.
enum class ProbeErrorCode {
  NotFound,
  Unreadable,
  Unsupported,
  FfprobeFailed,
  InspectorUnavailable,
  NotAllowed,
  TooLarge,
};

std::string_view to_string(ProbeErrorCode code);

struct ProbeError {
  ProbeErrorCode code;
  std::string message;

  bool operator==(const ProbeError&) const = default;
};

class ProbeResult {
 public:
  static ProbeResult ok(MediaProbe probe) { return ProbeResult(std::move(probe)); }
  static ProbeResult error(ProbeErrorCode code, std::string message) {
    return ProbeResult(ProbeError{code, std::move(message)});
  }

  bool is_ok() const { return std::holds_alternative<MediaProbe>(value_); }
  const MediaProbe& probe() const { return std::get<MediaProbe>(value_); }
  const ProbeError& error() const { return std::get<ProbeError>(value_); }

 private:
  explicit ProbeResult(std::variant<MediaProbe, ProbeError> value) : value_(std::move(value)) {}
  std::variant<MediaProbe, ProbeError> value_;
};

// One entry of a batch probe: {"path", "kind"} or the pair [path, kind].
// The kind is any text here; probe_media_file tells the kinds apart.
struct ProbeMediaItem {
  std::string path;
  std::string kind;
};

struct ProbeProgressPayload {
  std::uint64_t index = 0;  // position of the item, from 0
  std::uint64_t total = 0;  // number of items in the batch
  std::string path;         // the item's path as sent
  ProbeResult result;
};

nlohmann::json to_json(const MediaProbe& probe);
nlohmann::json to_json(const ProbeError& error);
nlohmann::json to_json(const ProbeResult& result);
nlohmann::json to_json(const ProbeProgressPayload& payload);

// Throws std::invalid_argument with a description of the fault when `value`
// is neither form.
ProbeMediaItem probe_media_item_from_json(const nlohmann::json& value);

}  // namespace tessavolta
