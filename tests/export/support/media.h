#pragma once
// Export-specific media and measurements of rendered output, for tests
// that run the real ffmpeg and ffprobe; folders, runners and stills come
// from the shared test support.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "process/child_process.h"
#include "support/media_tools.h"
#include "support/temp_dir.h"

namespace tessavolta::testing {

// A test-pattern video with an optional sine tone in the given channel
// layout ("" for no audio stream).
void make_video(const std::string& path, int w, int h, double seconds, double fps, const std::string& layout);

// A sine tone of the given layout ("mono", "stereo", "5.1").
void make_tone(const std::string& path, double seconds, const std::string& layout, int frequency = 440);

struct VideoFacts {
  int width = 0;
  int height = 0;
  std::int64_t frames = 0;
};
VideoFacts probe_video(const std::string& path);

// Every frame as 8-bit luma, row by row.
struct GrayFrames {
  int width = 0;
  int height = 0;
  std::vector<std::vector<std::uint8_t>> frames;
};
GrayFrames read_gray_frames(const std::string& path, int width, int height);

struct Box {
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // inclusive pixel bounds; empty when x1 < x0
  bool empty() const { return x1 < x0 || y1 < y0; }
};

// Bounds of the pixels above `threshold`, and the centroid of those pixels.
Box bright_box(const GrayFrames& f, std::size_t frame, int threshold);
std::optional<std::pair<double, double>> bright_centroid(const GrayFrames& f, std::size_t frame, int threshold);
double mean_luma(const GrayFrames& f, std::size_t frame, int x0, int y0, int x1, int y1);

// The non-black area that ffmpeg's cropdetect reports for each frame.
std::vector<Box> cropdetect(const std::string& path, double limit);

// silencedetect's stretches of silence, in seconds; an open end is -1.
struct Silence {
  double start = 0;
  double end = -1;
};
std::vector<Silence> silences(const std::string& path, double noise_db, double min_seconds);

// volumedetect's mean and max level in dB over [from, from + seconds).
struct Volume {
  double mean_db = 0;
  double max_db = 0;
};
Volume volume(const std::string& path, double from, double seconds);

// Runs a complete graph into an output file: the inputs, the graph, the
// pads to map, then lossless video (FFV1 in Matroska) or WAV for audio
// alone, cut to `seconds`.
ProcessOutput render(const std::vector<std::string>& input_args, const std::string& graph,
                     const std::optional<std::string>& video_pad, const std::optional<std::string>& audio_pad,
                     double fps, double seconds, const std::string& output);

}  // namespace tessavolta::testing
