#pragma once
// Generated clips and sounds and ffprobe/ffmpeg readers for the export
// tests; folders, runners and stills come from the shared test support.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/media_tools.h"
#include "support/temp_dir.h"

namespace tessavolta::testing {

// A dark clip whose first frame is white, at 30 frames per second.
void make_flash_clip(const std::filesystem::path& path, int width, int height, double seconds);
// Silence with a 1 kHz beep of 50 ms at each of the given times.
void make_beep_track(const std::filesystem::path& path, double seconds, const std::vector<double>& beep_starts);
// A plain tone.
void make_tone(const std::filesystem::path& path, double seconds, int frequency = 440);

struct StreamFacts {
  std::string codec_name;
  int width = 0;
  int height = 0;
  std::int64_t frames = -1;  // counted by decoding
  double duration = 0;
  int sample_rate = 0;
  int channels = 0;
};
struct MediaFacts {
  std::string format_name;
  double duration = 0;
  std::optional<StreamFacts> video;
  std::optional<StreamFacts> audio;
};
MediaFacts probe_media(const std::filesystem::path& path);

// The frame indexes whose picture is bright (mean luma above 200).
std::vector<int> bright_frames(const std::filesystem::path& path);
// The times (seconds) at which a sound starts after at least 100 ms of quiet.
std::vector<double> sound_onsets(const std::filesystem::path& path);

}  // namespace tessavolta::testing
