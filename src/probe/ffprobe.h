#pragma once
// Probing media files with ffprobe: one tool run per call, its JSON report
// read strictly, and the result checked against the kind of media expected.
// Nothing is cached and nothing is shared, so every function here may run on
// any thread at the same time.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "process/child_process.h"
#include "probe/types.h"

namespace tessavolta {

// The part of ffprobe's report that is read; everything else is ignored.
struct FfprobeSideData {
  std::optional<std::int32_t> rotation;
};

struct FfprobeTags {
  std::optional<std::string> rotate;
};

// A stream's roles; only `attached_pic` is read: a cover picture carried by
// a song or a clip, not a picture of its own.
struct FfprobeDisposition {
  std::optional<std::uint32_t> attached_pic;
};

struct FfprobeStream {
  std::optional<std::string> codec_type;
  std::optional<std::string> duration;  // the stream's own length, in seconds
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;
  std::optional<std::string> sample_rate;
  std::optional<std::uint32_t> channels;
  std::optional<std::vector<FfprobeSideData>> side_data_list;
  std::optional<FfprobeTags> tags;
  std::optional<FfprobeDisposition> disposition;
};

struct FfprobeFormat {
  std::optional<std::string> duration;
};

// A decoded frame's tags: a picture decoder puts its EXIF entries there.
struct FfprobeFrameTags {
  std::optional<std::string> orientation;  // "Orientation", as "    6"
};

struct FfprobeFrame {
  std::optional<FfprobeFrameTags> tags;
};

struct FfprobeOutput {
  std::vector<FfprobeStream> streams;
  std::optional<FfprobeFormat> format;
  // Only in a report asked for the first frame too (a still picture's).
  std::optional<std::vector<FfprobeFrame>> frames;
};

// Reads a report. A missing or null `streams`, a known key given twice in
// one object, a value of the wrong type or a number that does not fit makes
// the whole report unreadable: nothing, with the fault in `error`.
std::optional<FfprobeOutput> parse_ffprobe_report(std::string_view text, std::string* error);

// What the report says of the file; kinds are not looked at. A report with
// frames is a still picture's: its orientation is its first frame's tag.
// Attached (cover) pictures are not the file's video. The length is the
// container's, unless its streams all end more than a frame's worth before
// it says: then the longest stream's, since a header may lie and the
// streams are what plays.
MediaProbe media_probe_from_report(const FfprobeOutput& report);

// `format.duration` text ("12.3456") in whole milliseconds; nothing when it
// is not a plain decimal number.
std::optional<std::uint64_t> duration_ms_from_text(std::string_view text);

// What a report holds: the streams and the container, and for a still
// picture its first frame too (decoded: where ffmpeg puts the EXIF tags).
enum class FfprobeShow { Streams, StreamsAndFirstFrame };

// How long one probe may take: a file that is not media at all (a huge
// file of zeros) can keep ffprobe searching for a frame through the whole
// of it, and a file on a mount that has gone away may never answer.
inline constexpr TimeLimit kProbeTimeLimit{std::chrono::seconds(10)};

// Runs `program` on the media file and returns its report text, or nothing
// with the failure in `failure` (ffprobe's own reason when it states one).
std::optional<std::string> run_ffprobe(const std::string& program, const std::string& media_path, std::string* failure,
                                       FfprobeShow show = FfprobeShow::Streams);

// Probes one file and checks it against `kind` ("image", "song", "video"):
// a still picture from its header when that settles it, anything else with
// ffprobe.
ProbeResult probe_media_file(const std::string& path, const std::string& kind);

// The two halves of probe_media_file, for callers that schedule the tool
// runs. The first answers what needs no tool (a missing file, a directory, a
// picture whose header settles it) and otherwise says what the tool run is
// likely to cost in memory; the second runs ffprobe.
struct ProbeStep {
  std::optional<ProbeResult> answer;
  std::uint64_t tool_cost_bytes = 0;
};
ProbeStep probe_media_file_without_tool(const std::string& path, const std::string& kind);
ProbeResult probe_media_file_with_tool(const std::string& path, const std::string& kind);

// The container's duration in milliseconds, 0 when it cannot be had.
std::uint64_t probe_file_duration_ms(const std::string& path);

// Whether ffprobe starts and exits cleanly with "-version"; on success every
// field of the probe is null.
ProbeResult verify_media_inspector();

}  // namespace tessavolta
