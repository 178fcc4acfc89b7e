#pragma once
// How the export's encoder runs encode video: encoder and quality
// arguments, the output frame rate, the format of segment files and how
// many segments are encoded at once. The environment is read anew on every
// call, so these may be called from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessavolta {

enum class EncodeProfile {
  SegmentFast = 0,      // a fast H.264 segment file
  SegmentLossless = 1,  // a lossless FFV1 segment file or stitch batch
  FinalOutput = 2,      // the video of a finished file
};

// Appends the profile's "-c:v" … "-pix_fmt" "yuv420p" arguments.
void append_video_encoder_args(std::vector<std::string>& args, EncodeProfile profile);

// Appends the threads of one FinalOutput encoder of frames `height` rows
// high: "-threads", and for libx264 the threads of its lookahead too.
void append_final_encoder_threads(std::vector<std::string>& args, unsigned threads, std::uint32_t height);

// The lookahead threads of a libx264 encoder of `threads` threads: half of
// them, at most four, and at most one for every 128 rows (the encoder's
// own bound).
unsigned lookahead_threads(unsigned threads, std::uint32_t height);

// Appends "-r" and the rate with six decimals.
void append_output_frame_rate(std::vector<std::string>& args, double fps);

// Set, it sends long video jobs down the segmented path with its stitch:
// "h264" (any letter case) gives fast H.264 segment files, any other value
// (say "ffv1") lossless ones. Not set, long jobs are cut into pieces that
// are encoded with the finished file's settings.
inline constexpr const char* kSegmentCodecVariable = "SLIDESHOW_SEGMENT_CODEC";

// True when SLIDESHOW_SEGMENT_CODEC is "h264" in any letter case.
bool segment_codec();

struct SegmentFormat {
  EncodeProfile profile;
  std::string extension;  // "mp4" or "mkv"
  std::string container;  // the value after "-f": "mp4" or "matroska"
};
SegmentFormat segment_format();

// How many segment encoders may run at once, at least 1.
std::uint64_t segment_encode_concurrency();

// --- the rules behind the above, for the stitch's own variable and tests ---

// The value of a variable that counts as set: present and valid UTF-8.
std::optional<std::string> read_env_text(const char* name);

// An unsigned decimal with at most one leading "+" and nothing else.
std::optional<std::uint64_t> parse_count_text(std::string_view text);

// The count held by a variable, when it is set and parses.
std::optional<std::uint64_t> read_count_variable(const char* name);

// The worker count for a variable value (or none) and a processor count
// (or none when it cannot be known).
std::uint64_t concurrency_from(const std::optional<std::string>& variable, std::optional<unsigned> processors);

// Processors this process may run on, when known.
std::optional<unsigned> available_processors();

}  // namespace tessavolta
