/*
 * Turns probe records into JSON and reads batch items back from it. The to_json overloads nest: a
 * progress payload embeds a result, which puts either a probe or an error under the same "data"
 * key, told apart by "status". Parsing goes the other way and throws on a wrong shape.
 */
#include "probe/types.h"

#include <stdexcept>

namespace tessavolta {
namespace {

template <class T>
nlohmann::json or_null(const std::optional<T>& value) {
  // Zero and false are kept as values; only an empty optional becomes null.
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

}  // namespace

std::string_view to_string(ProbeErrorCode code) {
  switch (code) {
    case ProbeErrorCode::NotFound:
      return "not_found";
    case ProbeErrorCode::Unreadable:
      return "unreadable";
    case ProbeErrorCode::Unsupported:
      return "unsupported";
    case ProbeErrorCode::FfprobeFailed:
      return "ffprobe_failed";
    case ProbeErrorCode::InspectorUnavailable:
      return "inspector_unavailable";
    case ProbeErrorCode::TooLarge:
      return "too_large";
    case ProbeErrorCode::NotAllowed:
      return "not_allowed";
  }
  // Reached only by a value outside the enumerators, since the switch has no default.
  return "ffprobe_failed";
}

nlohmann::json to_json(const MediaProbe& p) {
  return {
      {"durationMs", or_null(p.duration_ms)},
      {"width", or_null(p.width)},
      {"height", or_null(p.height)},
      {"sampleRate", or_null(p.sample_rate)},
      {"channels", or_null(p.channels)},
      {"rotation", or_null(p.rotation)},
      {"hasAudioStream", or_null(p.has_audio_stream)},
      {"orientation", or_null(p.orientation)},
  };
}

nlohmann::json to_json(const ProbeError& e) { return {{"code", to_string(e.code)}, {"message", e.message}}; }

nlohmann::json to_json(const ProbeResult& r) {
  // The check must come first: probe() and error() throw when the variant holds the other
  // alternative.
  if (r.is_ok()) return {{"status", "ok"}, {"data", to_json(r.probe())}};
  return {{"status", "error"}, {"data", to_json(r.error())}};
}

nlohmann::json to_json(const ProbeProgressPayload& p) {
  return {{"index", p.index}, {"total", p.total}, {"path", p.path}, {"result", to_json(p.result)}};
}

ProbeMediaItem probe_media_item_from_json(const nlohmann::json& value) {
  if (value.is_array()) {
    // The size is tested before indexing, because a const json array does not check its bounds.
    if (value.size() != 2 || !value[0].is_string() || !value[1].is_string()) {
      throw std::invalid_argument("expected [path, kind] with exactly two strings");
    }
    return {value[0].get<std::string>(), value[1].get<std::string>()};
  }
  if (!value.is_object()) {
    throw std::invalid_argument(std::string("expected an object {path, kind}, got ") + value.type_name());
  }
  // Fetches one required string; a null value counts as a wrong type, not as missing, and other
  // keys are ignored.
  const auto field = [&](const char* key) {
    const auto it = value.find(key);
    if (it == value.end()) throw std::invalid_argument(std::string("missing field `") + key + "`");
    if (!it->is_string()) {
      throw std::invalid_argument(std::string("field `") + key + "`: expected a string, got " + it->type_name());
    }
    return it->get<std::string>();
  };
  ProbeMediaItem item;
  // Path is read first, so {} is reported as missing `path`, not `kind`.
  item.path = field("path");
  item.kind = field("kind");
  return item;
}

}  // namespace tessavolta
