/*
 * Answers what a media file holds, first from the file's own bytes and, when they do not settle
 * it, from a run of ffprobe. The first step gives either a finished answer or the memory that a
 * tool run should be counted at. The tool's JSON is read strictly into a typed report, reduced to
 * one MediaProbe and then held against the demands of the caller's kind: song, image or video.
 * Trouble inside the report reader travels as exceptions, but leaves it as a message, and the
 * probes answer with result values.
 */
#include "probe/ffprobe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <limits>
#include <stdexcept>
#include <system_error>

#include "media/media_binary.h"
#include "media/media_time.h"
#include "process/child_process.h"
#include "process/utf8.h"
#include "probe/media_file.h"
#include "probe/picture_orientation.h"
#include "probe/picture_cost.h"
#include "probe/picture_probe.h"

namespace tessavolta {
namespace {

using nlohmann::json;

// Thrown by the duplicate guard and the typed readers; parse_ffprobe_report catches it together
// with the JSON library's own exceptions and passes on the text.
struct ReportError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// ---- duplicate keys ------------------------------------------------------
//
// The DOM keeps only the last of two equal keys, so duplicates are caught
// while parsing. Only the records we read are checked: ffprobe itself may
// repeat a tag name in dictionaries we ignore.

enum class Node { Root, Streams, Stream, SideDataList, SideData, Tags, Format, Frames, Frame, FrameTags, Other };

// Plain arrays, not sets: no destructor runs at exit under a pool thread
// still probing.
constexpr std::string_view kRootKeys[] = {"streams", "format", "frames"};
// Matches the fields read_stream looks up. A field read there but left out here could appear twice
// unnoticed, and its last value would win.
constexpr std::string_view kStreamKeys[] = {"codec_type", "duration",       "width", "height",     "sample_rate",
                                            "channels",   "side_data_list", "tags",  "disposition"};

bool is_known_key(Node node, std::string_view key) {
  const auto among = [&](const auto& keys) {
    return std::find(std::begin(keys), std::end(keys), key) != std::end(keys);
  };
  switch (node) {
    case Node::Root:
      return among(kRootKeys);
    case Node::Stream:
      return among(kStreamKeys);
    case Node::SideData:
      return key == "rotation";
    case Node::Tags:
      return key == "rotate";
    case Node::Format:
      return key == "duration";
    case Node::Frame:
      return key == "tags";
    case Node::FrameTags:
      return key == "Orientation";
    // Streams, SideDataList and Frames are arrays, so no key arrives while one of them is on top
    // of the guard's stack.
    default:
      return false;
  }
}

// Places a newly opened object or array: an array's element by the parent alone, an object's
// member by the key last seen. The report {"streams":[{"tags":{}}]} walks Root, Streams, Stream,
// Tags. A shape that does not match, such as "streams" holding an object, becomes Other and is
// left for the typed readers to reject.
Node child_of(Node parent, bool parent_is_array, const std::string& key, bool child_is_array) {
  if (parent_is_array) {
    if (parent == Node::Streams && !child_is_array) return Node::Stream;
    if (parent == Node::SideDataList && !child_is_array) return Node::SideData;
    if (parent == Node::Frames && !child_is_array) return Node::Frame;
    return Node::Other;
  }
  if (parent == Node::Root && key == "streams" && child_is_array) return Node::Streams;
  if (parent == Node::Root && key == "format" && !child_is_array) return Node::Format;
  if (parent == Node::Root && key == "frames" && child_is_array) return Node::Frames;
  if (parent == Node::Frame && key == "tags" && !child_is_array) return Node::FrameTags;
  if (parent == Node::Stream && key == "side_data_list" && child_is_array) return Node::SideDataList;
  if (parent == Node::Stream && key == "tags" && !child_is_array) return Node::Tags;
  return Node::Other;
}

// Parser callback with one stack entry per open object or array, so that a key is compared only
// with keys of its own record. Two streams may both have "width"; one stream that has it twice
// makes the parse throw.
class DuplicateKeyGuard {
 public:
  bool operator()(int /*depth*/, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
        open(false);
        break;
      case json::parse_event_t::array_start:
        open(true);
        break;
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end:
        // Starts push and ends pop, so the enclosing record is on top again, with its seen keys
        // intact, when its next key arrives.
        stack_.pop_back();
        break;
      case json::parse_event_t::key: {
        Frame& top = stack_.back();
        // Kept for unknown keys as well: the start event of the value does not name its key, and
        // open needs it to place the child.
        top.key = parsed.get<std::string>();
        if (is_known_key(top.node, top.key)) {
          if (std::find(top.seen.begin(), top.seen.end(), top.key) != top.seen.end()) {
            throw ReportError("duplicate field `" + top.key + "`");
          }
          top.seen.push_back(top.key);
        }
        break;
      }
      case json::parse_event_t::value:
        break;
    }
    // False would tell the parser to drop the element from the DOM; the guard only watches, or
    // throws.
    return true;
  }

 private:
  struct Frame {
    Node node;
    bool is_array;
    std::string key;
    std::vector<std::string> seen;  // known keys only: a handful at most
  };

  void open(bool is_array) {
    // An outermost array is Other, so nothing in it is checked here; parse_ffprobe_report refuses
    // it afterwards for not being an object.
    const Node node = stack_.empty()
                          ? (is_array ? Node::Other : Node::Root)
                          : child_of(stack_.back().node, stack_.back().is_array, stack_.back().key, is_array);
    stack_.push_back(Frame{node, is_array, {}, {}});
  }

  std::vector<Frame> stack_;
};

// ---- typed reading -------------------------------------------------------

const json* field(const json& object, const char* key) {
  const auto it = object.find(key);
  // An explicit null counts as absent, so the readers below return nothing for it instead of a
  // type error.
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

// A short picture of an offending value for a message.
std::string sample(const json& value) {
  std::string text = value.dump();
  // The cut leaves room within the 60 for the ellipsis, which takes three bytes in UTF-8.
  if (text.size() > 60) text = utf8_head(text, 57) + "…";
  return text;
}

// Never returning lets a reader such as read_u32 end in this call without a value to return.
[[noreturn]] void wrong_type(const std::string& where, const json& value, const char* expected) {
  throw ReportError("invalid type at `" + where + "`: " + value.type_name() + " " + sample(value) + ", expected " +
                    expected);
}

// The pattern of all the readers here: nothing for an absent or null field, the value when its
// type fits, otherwise a throw. `where` already ends in its dot, or is empty at the top, so that
// the message names a path such as "streams[0].duration".
std::optional<std::string> read_string(const json& object, const char* key, const std::string& where) {
  const json* v = field(object, key);
  if (!v) return std::nullopt;
  if (!v->is_string()) wrong_type(where + key, *v, "a string");
  return v->get<std::string>();
}

std::optional<std::uint32_t> read_u32(const json& object, const char* key, const std::string& where) {
  const json* v = field(object, key);
  if (!v) return std::nullopt;
  // The parser stores integers without a minus sign as unsigned. So -1 and 4294967296 both fall
  // through to the range message, while 3.0 is a floating-point value and is reported as a wrong
  // type.
  if (v->is_number_unsigned() && v->get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()) {
    return static_cast<std::uint32_t>(v->get<std::uint64_t>());
  }
  if (v->is_number_integer()) {
    throw ReportError("invalid value at `" + where + key + "`: " + sample(*v) +
                      ", expected an unsigned 32-bit integer");
  }
  wrong_type(where + key, *v, "an unsigned 32-bit integer");
}

std::optional<std::int32_t> read_i32(const json& object, const char* key, const std::string& where) {
  const json* v = field(object, key);
  if (!v) return std::nullopt;
  // Unsigned values are compared as unsigned, because one beyond the signed 64-bit range would
  // turn negative if fetched as int64. A rotation of -90 takes the second branch; 3000000000 fails
  // the first one and reaches the range error at the end.
  if (v->is_number_unsigned()) {
    if (v->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
      return static_cast<std::int32_t>(v->get<std::uint64_t>());
    }
  } else if (v->is_number_integer()) {
    const std::int64_t n = v->get<std::int64_t>();
    if (n >= std::numeric_limits<std::int32_t>::min() && n <= std::numeric_limits<std::int32_t>::max()) {
      return static_cast<std::int32_t>(n);
    }
  } else {
    wrong_type(where + key, *v, "a signed 32-bit integer");
  }
  throw ReportError("invalid value at `" + where + key + "`: " + sample(*v) + ", expected a signed 32-bit integer");
}

const json* read_object(const json& object, const char* key, const std::string& where) {
  const json* v = field(object, key);
  if (v && !v->is_object()) wrong_type(where + key, *v, "an object");
  return v;
}

const json* read_array(const json& object, const char* key, const std::string& where) {
  const json* v = field(object, key);
  if (v && !v->is_array()) wrong_type(where + key, *v, "an array");
  return v;
}

FfprobeStream read_stream(const json& s, const std::string& where) {
  if (!s.is_object()) wrong_type(where, s, "an object");
  const std::string at = where + ".";
  FfprobeStream stream;
  stream.codec_type = read_string(s, "codec_type", at);
  stream.duration = read_string(s, "duration", at);
  stream.width = read_u32(s, "width", at);
  stream.height = read_u32(s, "height", at);
  stream.sample_rate = read_string(s, "sample_rate", at);
  stream.channels = read_u32(s, "channels", at);
  if (const json* list = read_array(s, "side_data_list", at)) {
    std::vector<FfprobeSideData> entries;
    for (std::size_t i = 0; i < list->size(); ++i) {
      const json& e = (*list)[i];
      const std::string entry_at = at + "side_data_list[" + std::to_string(i) + "]";
      if (!e.is_object()) wrong_type(entry_at, e, "an object");
      // Entries without a rotation are kept as empty records; media_probe_from_report looks past
      // them for the first that has one.
      entries.push_back(FfprobeSideData{read_i32(e, "rotation", entry_at + ".")});
    }
    stream.side_data_list = std::move(entries);
  }
  if (const json* tags = read_object(s, "tags", at)) {
    stream.tags = FfprobeTags{read_string(*tags, "rotate", at + "tags.")};
  }
  if (const json* disposition = read_object(s, "disposition", at)) {
    stream.disposition = FfprobeDisposition{read_u32(*disposition, "attached_pic", at + "disposition.")};
  }
  return stream;
}

FfprobeFrame read_frame(const json& f, const std::string& where) {
  if (!f.is_object()) wrong_type(where, f, "an object");
  FfprobeFrame frame;
  if (const json* tags = read_object(f, "tags", where + ".")) {
    frame.tags = FfprobeFrameTags{read_string(*tags, "Orientation", where + ".tags.")};
  }
  return frame;
}

// ---- number texts --------------------------------------------------------

bool all_digits(std::string_view s) {
  // Without this an empty text would pass the loop, and so would a lone sign once the callers have
  // removed it.
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Unsigned decimal with an optional leading "+".
std::optional<std::uint32_t> parse_u32_text(std::string_view s) {
  // std::from_chars accepts no leading "+", so it goes first. The digit check then refuses a
  // second sign, as in "+-5".
  if (s.starts_with('+')) s.remove_prefix(1);
  if (!all_digits(s)) return std::nullopt;
  std::uint32_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Digits alone do not prove that the number fits: "4294967296" comes back as out of range and
  // gives nothing.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// Signed decimal with an optional "+" or "-".
std::optional<std::int32_t> parse_i32_text(std::string_view s) {
  // Two views of one text: `digits` is checked without its sign, while `s` keeps a "-" for
  // from_chars, so that "-2147483648" can be read although its digits alone would overflow.
  std::string_view digits = s;
  if (digits.starts_with('+')) {
    s.remove_prefix(1);
    digits = s;
  } else if (digits.starts_with('-')) {
    digits.remove_prefix(1);
  }
  if (!all_digits(digits)) return std::nullopt;
  std::int32_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// Power of ten of the leading digit of an unsigned decimal text ("0.004" is
// -3, "12e5" is 6), saturated far beyond any double.
long long decimal_exponent(std::string_view m) {
  // Expects a text that from_chars has already matched as a number, without its sign: the
  // exponent's characters are taken for digits unchecked.
  constexpr long long kLimit = 1'000'000'000;
  long long exponent = 0;
  if (const auto e = m.find_first_of("eE"); e != std::string_view::npos) {
    std::string_view digits = m.substr(e + 1);
    const bool negative = digits.starts_with('-');
    if (digits.starts_with('-') || digits.starts_with('+')) digits.remove_prefix(1);
    // Clamped at each digit, so that an exponent of any length cannot overflow: ten times the
    // limit plus nine still fits a long long.
    for (char c : digits) exponent = std::min(kLimit, exponent * 10 + (c - '0'));
    if (negative) exponent = -exponent;
    m = m.substr(0, e);
  }
  // Without a point the number ends where the point would stand, so the length takes its place.
  const std::size_t point = std::min(m.find('.'), m.size());
  const std::size_t first = m.find_first_not_of("0.");
  // Only zeros and points: the value is zero whatever its exponent, so the lowest power is
  // returned.
  if (first == std::string_view::npos || first >= m.size()) return -kLimit;
  // Before the point the units digit has power 0, hence the extra minus one: in "12.5" the point
  // is at 2 and the first digit at 0, giving 1. After the point the distance itself counts: in
  // "0.05" they are at 1 and 3, giving -2.
  const long long lead =
      first < point ? static_cast<long long>(point - first - 1) : -static_cast<long long>(first - point);
  return lead + exponent;
}

// A decimal floating-point number filling the whole text: an optional sign,
// digits with an optional point and exponent, or inf / infinity / nan.
std::optional<double> parse_decimal_text(std::string_view s) {
  if (s.starts_with('+')) {
    s.remove_prefix(1);
    // With the "+" gone, from_chars would take "-5" out of "+-5" and accept it, so a second sign
    // is refused here.
    if (s.starts_with('+') || s.starts_with('-')) return std::nullopt;
  }
  // from_chars also matches the form "nan(...)"; refusing the parenthesis leaves only plain nan.
  if (s.empty() || s.find('(') != std::string_view::npos) return std::nullopt;
  double v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  // Comes before the range check because an out-of-range number still reports where its text
  // ended: "1e999x" is refused, not read as infinity.
  if (end != s.data() + s.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // Overflow stands for an infinite time, underflow for zero.
    const bool negative = s.starts_with('-');
    // from_chars gives the same error for too large and too small and leaves `v` untouched, so the
    // power of the leading digit decides: "1e999" gives 999 and becomes infinity, "1e-999" gives
    // -999 and becomes zero. The sign is kept in both cases.
    if (decimal_exponent(negative ? s.substr(1) : s) < 0) return negative ? -0.0 : 0.0;
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  if (ec != std::errc()) return std::nullopt;
  return v;
}

std::string trimmed_error_output(const std::string& bytes) {
  // The tool may write any bytes, so they are converted before they enter a message.
  std::string text = lossy_utf8(bytes);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

ProbeResult failure(ProbeErrorCode code, std::string message) { return ProbeResult::error(code, std::move(message)); }

// Returns the first demand of `kind` that is not met, or nothing when the probe will do. A missing
// stream is named before a missing size, and a size before a duration, so the message gives the
// most basic lack. A kind other than the three is refused at the end.
std::optional<ProbeError> check_kind(const std::string& kind, const std::string& path, const MediaProbe& probe,
                                     bool has_video, bool has_audio) {
  const auto unsupported = [](std::string message) {
    return ProbeError{ProbeErrorCode::Unsupported, std::move(message)};
  };
  // A picture 0 pixels wide or high (a header without image data) cannot be
  // shown or exported: it counts as having no size.
  const bool has_size = probe.width.value_or(0) > 0 && probe.height.value_or(0) > 0;
  if (kind == "song") {
    if (!has_audio) return unsupported("Song probe requires an audio stream: " + path);
    if (!probe.duration_ms) return unsupported("Song probe missing duration for " + path);
    return std::nullopt;
  }
  if (kind == "image") {
    if (!has_video) return unsupported("Image probe requires a video stream: " + path);
    if (!has_size) return unsupported("Image probe missing dimensions for " + path);
    return std::nullopt;
  }
  if (kind == "video") {
    if (!has_video) return unsupported("Video probe requires a video stream: " + path);
    if (!has_size) return unsupported("Video probe missing dimensions for " + path);
    if (!probe.duration_ms) return unsupported("Video probe missing duration for " + path);
    return std::nullopt;
  }
  return unsupported("Unsupported media kind '" + kind + "' for " + path);
}

bool is_attached_picture(const FfprobeStream& s) {
  // A stream that states no disposition, or none for this flag, counts as the file's own.
  return s.disposition && s.disposition->attached_pic.value_or(0) != 0;
}

// The first stream of `type` that is the file's own: a cover picture is not
// its video.
const FfprobeStream* first_stream_of(const FfprobeOutput& report, std::string_view type) {
  for (const auto& s : report.streams) {
    // A song whose only video stream is its cover so gives null for "video", and the cover's size
    // never reaches the probe. The pointer returned aims into `report` and is good only as long as
    // that lives.
    if (s.codec_type && *s.codec_type == type && !is_attached_picture(s)) return &s;
  }
  return nullptr;
}

// A frame's worth at the lowest rate a clip is likely to have (10 per
// second): a container a little longer than its streams is normal padding.
constexpr std::uint64_t kFrameSlackMs = 100;

// The container's length, or the longest stream's when every stream that
// states its length ends well before the container says.
std::optional<std::uint64_t> played_duration_ms(const FfprobeOutput& report) {
  std::optional<std::uint64_t> container;
  if (report.format && report.format->duration) container = duration_ms_from_text(*report.format->duration);
  std::optional<std::uint64_t> longest_stream;
  for (const auto& s : report.streams) {
    if (is_attached_picture(s) || !s.duration) continue;
    // A length that is no number, such as "N/A", is passed over and does not fail the probe.
    if (const auto ms = duration_ms_from_text(*s.duration)) longest_stream = std::max(longest_stream.value_or(0), *ms);
  }
  if (!container) return longest_stream;
  // For a container of 10000 ms, a longest stream of 9950 changes nothing, since 9950 + 100 is not
  // below 10000; a longest stream of 8000 is returned instead. A longest stream of 0 says nothing
  // about the playing time and leaves the container's figure standing.
  if (longest_stream && *longest_stream > 0 && *longest_stream + kFrameSlackMs < *container) return longest_stream;
  return container;
}

// ffmpeg writes a numeric EXIF entry right-aligned ("    6"); several
// values are listed with commas, the first one counts.
std::optional<std::int64_t> orientation_tag_value(const std::vector<FfprobeFrame>& frames) {
  if (frames.empty() || !frames.front().tags || !frames.front().tags->orientation) return std::nullopt;
  std::string_view text = *frames.front().tags->orientation;
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  // Without a comma, find gives npos, which min turns into the whole length. "   6,   1" has lost
  // its leading blanks by now and becomes "6".
  text = text.substr(0, std::min(text.find(','), text.size()));
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole remaining text must be the number, so "6x" gives nothing. The range is not checked
  // here; the value goes on to upright_or.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string resolve_ffprobe() { return resolve_media_binary("ffprobe", kFfprobePathVariable); }

}  // namespace

// Gives a complete report or nothing: the first field of a wrong type ends the reading, and its
// message goes to `error`, which may be null. Only "streams" must be present, and it may be an
// empty list.
std::optional<FfprobeOutput> parse_ffprobe_report(std::string_view text, std::string* error) {
  try {
    DuplicateKeyGuard guard;
    // Passed by reference so that the stack stays in this one guard, however often the parser
    // copies or moves its callback.
    const json root = json::parse(text.begin(), text.end(), std::ref(guard));
    if (!root.is_object()) wrong_type("report", root, "an object");
    const json* streams = read_array(root, "streams", "");
    if (!streams) throw ReportError("missing field `streams`");
    FfprobeOutput out;
    out.streams.reserve(streams->size());
    for (std::size_t i = 0; i < streams->size(); ++i) {
      out.streams.push_back(read_stream((*streams)[i], "streams[" + std::to_string(i) + "]"));
    }
    if (const json* format = read_object(root, "format", "")) {
      out.format = FfprobeFormat{read_string(*format, "duration", "format.")};
    }
    if (const json* frames = read_array(root, "frames", "")) {
      std::vector<FfprobeFrame> list;
      for (std::size_t i = 0; i < frames->size(); ++i) {
        list.push_back(read_frame((*frames)[i], "frames[" + std::to_string(i) + "]"));
      }
      // An empty list stays distinct from an absent one: media_probe_from_report fills in the
      // orientation only when the report has a list of frames.
      out.frames = std::move(list);
    }
    return out;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return std::nullopt;
  }
}

std::optional<std::uint64_t> duration_ms_from_text(std::string_view text) {
  const auto seconds = parse_decimal_text(text);
  if (!seconds) return std::nullopt;
  // Infinities and nan count as numbers up to here, so it is this conversion that decides what
  // becomes of them.
  return milliseconds_from_seconds(*seconds);
}

// Collects facts without judging them: fields the report lacks stay empty, and check_kind decides
// later whether the kind can do without them.
MediaProbe media_probe_from_report(const FfprobeOutput& report) {
  MediaProbe probe;
  probe.duration_ms = played_duration_ms(report);
  if (const FfprobeStream* video = first_stream_of(report, "video")) {
    probe.width = video->width;
    probe.height = video->height;
    if (video->side_data_list) {
      for (const auto& entry : *video->side_data_list) {
        // Tests for presence, not for a nonzero angle: a stated rotation of 0 ends the search and
        // also keeps the "rotate" tag below from being asked.
        if (entry.rotation) {
          probe.rotation = entry.rotation;
          break;
        }
      }
    }
    // The tag is text, and one that is no signed integer leaves the rotation empty instead of
    // failing the report.
    if (!probe.rotation && video->tags && video->tags->rotate) probe.rotation = parse_i32_text(*video->tags->rotate);
  }
  const FfprobeStream* audio = first_stream_of(report, "audio");
  if (audio) {
    if (audio->sample_rate) probe.sample_rate = parse_u32_text(*audio->sample_rate);
    probe.channels = audio->channels;
  }
  probe.has_audio_stream = audio != nullptr;
  if (report.frames) probe.orientation = upright_or(orientation_tag_value(*report.frames));
  return probe;
}

// Returns the tool's raw JSON, or nothing with the reason in `failure`, which may be null for
// callers that need no reason. Success means that the run started, ended in time, exited well and
// wrote valid UTF-8, tested in that order.
std::optional<std::string> run_ffprobe(const std::string& program, const std::string& media_path, std::string* failure,
                                       FfprobeShow show) {
  std::string spawn_error;
  // "-pattern_type none": a photo named "100%done.png" is that one file, not
  // a numbered sequence. Demuxers other than the image one skip the option.
  // "-v error": ffprobe states why it failed on its error stream, and that
  // reason is what the failure says.
  std::vector<std::string> args = {"-v", "error", "-print_format", "json", "-show_format", "-show_streams"};
  if (show == FfprobeShow::StreamsAndFirstFrame) {
    // The interval runs from the start and ends after one packet, so that a long animation is not
    // decoded through for the sake of its first frame.
    for (const char* a : {"-show_frames", "-read_intervals", "%+#1"}) args.emplace_back(a);
  }
  for (const char* a : {"-pattern_type", "none"}) args.emplace_back(a);
  args.push_back(media_path_argument(media_path));
  auto run = run_process(program, args, &spawn_error, kProbeTimeLimit);
  const auto fail = [&](std::string message) -> std::optional<std::string> {
    if (failure) *failure = std::move(message);
    return std::nullopt;
  };
  if (!run) return fail("Failed to spawn ffprobe for " + media_path + ": " + spawn_error);
  // Asked before the exit status, so that a run stopped at the limit is explained by the time it
  // took and not by the way it ended.
  if (run->timed_out) {
    return fail("ffprobe took longer than " + kProbeTimeLimit.text() + " for " + media_path +
                " and was stopped: the file is not readable media, or its disk does not answer");
  }
  if (!run->status.success()) {
    return fail("ffprobe exited with " + run->status.text() + " for " + media_path + ": " +
                trimmed_error_output(run->err));
  }
  // Past this check the whole text is valid UTF-8, which lets `sample` dump a value for a message:
  // the JSON library throws when it has to dump invalid bytes.
  const std::size_t valid = valid_utf8_prefix_length(run->out);
  if (valid != run->out.size()) {
    return fail("ffprobe returned invalid UTF-8 for " + media_path + ": invalid UTF-8 sequence at byte offset " +
                std::to_string(valid));
  }
  return std::move(run->out);
}

namespace {

// What a failure of the file itself (before any reading) answers, if any.
std::optional<ProbeResult> file_refusal(const std::string& path, struct stat& st) {
  auto refusal = media_file_refusal(path, st);
  if (!refusal) return std::nullopt;
  switch (refusal->problem) {
    case MediaFileProblem::Missing:
      return failure(ProbeErrorCode::NotFound, std::move(refusal->message));
    case MediaFileProblem::LinkLoop:
    case MediaFileProblem::Unreadable:
      return failure(ProbeErrorCode::Unreadable, std::move(refusal->message));
    case MediaFileProblem::Directory:
    case MediaFileProblem::NotRegular:
      // These exist and were reached, so they are answered below as unsupported, neither missing
      // nor unreadable.
      break;
  }
  return failure(ProbeErrorCode::Unsupported, std::move(refusal->message));
}

// Every container and stream format starts with a header or a sync word
// within its first bytes; a file whose start holds only zero bytes (a
// preallocated or sparse file) is none, and a tool would search the whole
// of it for a frame.
constexpr std::size_t kZeroHeadBytes = 1 << 20;

std::optional<ProbeResult> zero_head_refusal(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting for a writer, should the path name a pipe by now.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;  // the tool run says why
  std::vector<char> head(kZeroHeadBytes);
  std::size_t got = 0;
  // A read may deliver less than asked, so reading goes on until the buffer is full. End of file
  // and a real error both leave the loop; only an interrupted read is tried again.
  while (got < head.size()) {
    const ssize_t n = ::read(fd, head.data() + got, head.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // A read error ends here too, since it leaves the count short. Only a full 1048576 bytes, all of
  // them zero, lead to a refusal.
  if (got < head.size()) return std::nullopt;  // small files are the tool's to judge
  if (std::any_of(head.begin(), head.end(), [](char c) { return c != 0; })) return std::nullopt;
  return failure(ProbeErrorCode::Unsupported,
                 "Media file holds only zero bytes at its start, so it is not media: " + path);
}

// Both the header's answer and the tool's end here, so the two are held to the same demands and
// worded alike.
ProbeResult checked(const std::string& path, const std::string& kind, const MediaProbe& probe, bool has_video,
                    bool has_audio) {
  if (auto error = check_kind(kind, path, probe, has_video, has_audio)) {
    return failure(error->code, std::move(error->message));
  }
  return ProbeResult::ok(probe);
}

// What one ffprobe run holds in memory, at the least: its own libraries and
// buffers, and a few decoded frames of a clip.
constexpr std::uint64_t kToolRunBytes = 64ull << 20;
// A decoded picture, in the planes and the copies the decoder makes of it
// (a 12-megapixel JPEG takes ffprobe about 58 MB).
constexpr std::uint64_t kDecodeBytesPerPixel = 5;
// A compressed picture of unknown size decodes to about ten times its file.
constexpr std::uint64_t kDecodeBytesPerFileByte = 10;

}  // namespace

// The step returned holds either an answer and a cost of 0, or no answer and the memory to count a
// tool run at. Checks of the file itself come first, so that a file refused there costs no tool
// run.
ProbeStep probe_media_file_without_tool(const std::string& path, const std::string& kind) {
  struct stat st;
  if (auto refusal = file_refusal(path, st)) return {std::move(refusal), 0};
  // Songs and videos are never answered as good here: past the zero check they go to the tool at
  // the base cost.
  if (kind != "image") {
    if (auto refusal = zero_head_refusal(path)) return {std::move(refusal), 0};
    return {std::nullopt, kToolRunBytes};
  }
  const auto edges = read_file_edges(path, kPictureHeadBytes, kPictureTailBytes);
  // Failing to read the edges is no answer in itself: the tool's step checks the file again and
  // states what is wrong.
  if (!edges) return {std::nullopt, kToolRunBytes};
  const PictureHeaderProbe header = probe_picture_header(*edges, path);
  if (header.refusal) return {failure(header.refusal->code, header.refusal->message), 0};
  if (const auto picture = stored_picture_from_head(edges->head)) {
    if (auto too_big = oversized_picture_refusal(*picture)) return {failure(ProbeErrorCode::TooLarge, *too_big), 0};
  }
  // Comes after the size limit, so that a picture whose header tells everything is still refused
  // when it is too large. The header stands for one video stream and no audio.
  if (header.probe) return {checked(path, kind, *header.probe, true, false), 0};
  const std::uint64_t decode =
      header.pixels ? *header.pixels * kDecodeBytesPerPixel : edges->size * kDecodeBytesPerFileByte;
  // The base cost is the floor: 10 megapixels at 5 bytes make 50,000,000, which is raised to
  // 67,108,864, while 20 megapixels make 100,000,000 and stand. With no pixel count, a file of
  // 20,000,000 bytes is counted at 200,000,000.
  return {std::nullopt, std::max(kToolRunBytes, decode)};
}

ProbeResult probe_media_file_with_tool(const std::string& path, const std::string& kind) {
  struct stat st;
  // Asked again even after the first step, because time may pass between the two and the file may
  // be gone or replaced.
  if (auto refusal = file_refusal(path, st)) return std::move(*refusal);
  std::string message;
  // Only a picture needs its first frame, whose tags carry the orientation; for songs and videos
  // the streams are enough.
  const FfprobeShow show = kind == "image" ? FfprobeShow::StreamsAndFirstFrame : FfprobeShow::Streams;
  const auto text = run_ffprobe(resolve_ffprobe(), path, &message, show);
  if (!text) return failure(ProbeErrorCode::FfprobeFailed, message);
  const auto report = parse_ffprobe_report(*text, &message);
  if (!report) {
    // The parser's message knows only places in the report, so the path is added here; a message
    // from run_ffprobe already names it.
    return failure(ProbeErrorCode::FfprobeFailed, "Failed to parse ffprobe JSON for " + path + ": " + message);
  }
  MediaProbe probe = media_probe_from_report(*report);
  // Every picture probe states an orientation, even from a report whose
  // first frame did not decode.
  if (kind == "image" && !probe.orientation) probe.orientation = 1;
  // Whether a stream exists is passed apart from the probe, because a video stream may lack a
  // size, and the two cases get different messages.
  return checked(path, kind, probe, first_stream_of(*report, "video") != nullptr,
                 first_stream_of(*report, "audio") != nullptr);
}

// Runs both steps in a row on the calling thread. The step's cost goes unused, so a caller that
// wants runs admitted against a budget calls the two steps itself.
ProbeResult probe_media_file(const std::string& path, const std::string& kind) {
  ProbeStep step = probe_media_file_without_tool(path, kind);
  if (step.answer) return std::move(*step.answer);
  return probe_media_file_with_tool(path, kind);
}

// Answers 0 for every failure as well as for a length that is unknown or zero, so a caller cannot
// tell these apart. Anything but a regular file is turned away before a tool is started.
std::uint64_t probe_file_duration_ms(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return 0;
  if (!S_ISREG(st.st_mode)) return 0;
  const auto text = run_ffprobe(resolve_ffprobe(), path, nullptr);
  if (!text) return 0;
  const auto report = parse_ffprobe_report(*text, nullptr);
  if (!report) return 0;
  return played_duration_ms(*report).value_or(0);
}

// Shows that the tool can be started, not that it reads any media: a good exit of "-version"
// answers with an empty MediaProbe, whose fields mean nothing.
ProbeResult verify_media_inspector() {
  const std::string program = resolve_ffprobe();
  std::string spawn_error;
  const auto run = run_process(program, {"-version"}, &spawn_error, kProbeTimeLimit);
  std::string inner;
  if (!run) {
    inner = "Failed to spawn ffprobe: " + spawn_error;
  } else if (!run->status.success()) {
    inner = "ffprobe -version exited with " + run->status.text() + ": " + trimmed_error_output(run->err);
  } else {
    return ProbeResult::ok(MediaProbe{});
  }
  // The program's path comes from the file system or the environment and need not be UTF-8, so it
  // is converted for the message.
  return failure(ProbeErrorCode::InspectorUnavailable, "Media inspector failed to start (" + lossy_utf8(program) +
                                                           "): " + inner +
                                                           ". Try reinstalling the app or set SLIDESHOW_FFPROBE_PATH.");
}

}  // namespace tessavolta
