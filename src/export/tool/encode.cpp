#include "export/tool/encode.h"

#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <thread>

#include "export/graph/decimal_text.h"
#include "process/utf8.h"

namespace tessavolta {
namespace {

constexpr std::uint64_t kDefaultWorkerCap = 12;

bool use_hardware_h264() {
  if (read_env_text("SLIDESHOW_FORCE_LIBX264")) return false;
  return read_env_text("SLIDESHOW_USE_VIDEOTOOLBOX").has_value();
}

}  // namespace

std::optional<std::string> read_env_text(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  std::string text(value);
  if (!is_valid_utf8(text)) return std::nullopt;
  return text;
}

std::optional<std::uint64_t> parse_count_text(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<std::uint64_t> read_count_variable(const char* name) {
  auto text = read_env_text(name);
  if (!text) return std::nullopt;
  return parse_count_text(*text);
}

void append_video_encoder_args(std::vector<std::string>& args, EncodeProfile profile) {
  switch (profile) {
    case EncodeProfile::SegmentLossless:
      // FFV1 keeps to one core unless the picture is cut into slices that
      // its threads share; the bytes stay the same.
      args.insert(args.end(), {"-c:v", "ffv1", "-level", "3", "-threads", "8", "-slices", "16"});
      break;
    case EncodeProfile::SegmentFast:
      if (use_hardware_h264()) {
        args.insert(args.end(), {"-c:v", "h264_videotoolbox", "-q:v", "65"});
      } else {
        args.insert(args.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-crf", "26", "-threads", "1"});
      }
      break;
    case EncodeProfile::FinalOutput:
      if (use_hardware_h264()) {
        args.insert(args.end(), {"-c:v", "h264_videotoolbox", "-q:v", "55"});
      } else {
        args.insert(args.end(), {"-c:v", "libx264", "-preset", "medium", "-crf", "18"});
      }
      break;
  }
  args.insert(args.end(), {"-pix_fmt", "yuv420p"});
}

unsigned lookahead_threads(unsigned threads, std::uint32_t height) {
  const auto most = static_cast<unsigned>(std::clamp<std::uint32_t>(height / 128, 1, 4));
  return std::clamp((threads + 1) / 2, 1u, most);
}

void append_final_encoder_threads(std::vector<std::string>& args, unsigned threads, std::uint32_t height) {
  args.insert(args.end(), {"-threads", std::to_string(threads)});
  if (use_hardware_h264()) return;
  // Left to itself libx264 gives its lookahead one thread for every six
  // (medium's setting), and below sixteen threads that one thread is what
  // the others wait for. Measured at 1920×1080, eight threads with four for
  // the lookahead encode in 0.8 of the time, sixteen with four in 0.75, in
  // the same memory, to a file within half a percent of the same size;
  // more than four were slower again, at 3840×2160 too.
  args.insert(args.end(), {"-x264-params", "lookahead-threads=" + std::to_string(lookahead_threads(threads, height))});
}

void append_output_frame_rate(std::vector<std::string>& args, double fps) {
  args.insert(args.end(), {"-r", fixed6(fps)});
}

bool segment_codec() {
  auto value = read_env_text(kSegmentCodecVariable);
  if (!value) return false;
  std::string lower = *value;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower == "h264";
}

SegmentFormat segment_format() {
  if (segment_codec()) return {EncodeProfile::SegmentFast, "mp4", "mp4"};
  return {EncodeProfile::SegmentLossless, "mkv", "matroska"};
}

std::optional<unsigned> available_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  const unsigned n = std::thread::hardware_concurrency();
  if (n > 0) return n;
  return std::nullopt;
}

std::uint64_t concurrency_from(const std::optional<std::string>& variable, std::optional<unsigned> processors) {
  if (variable) {
    if (auto count = parse_count_text(*variable)) return *count == 0 ? 1 : *count;
  }
  if (!processors || *processors == 0) return 1;
  return std::min<std::uint64_t>(*processors, kDefaultWorkerCap);
}

std::uint64_t segment_encode_concurrency() {
  return concurrency_from(read_env_text("SLIDESHOW_EXPORT_WORKERS"), available_processors());
}

}  // namespace tessavolta
