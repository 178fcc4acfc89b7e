/*
 * Makes small test media with ffmpeg and reads finished exports back as plain facts and times. The
 * makers and readers fit together: a flash is one white frame on a dark picture, which the
 * brightness reader finds by its mean, and a beep is a short tone in silence, which the onset
 * reader finds by level and preceding quiet. A last helper looks for temporary job folders this
 * process left behind.
 */
#include "support/fixtures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "process/child_process.h"

namespace tessavolta::testing {

namespace {

std::string fixed6(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6f", v);
  return buf;
}

// Records a failure without stopping the test and returns empty text, which probe_media turns into
// default facts.
std::string ffprobe_or_fail(const std::vector<std::string>& args) {
  const ProcessOutput out = run_ffprobe(args);
  if (!out.status.success()) {
    ADD_FAILURE() << "ffprobe failed: " << out.err;
    return {};
  }
  return out.out;
}

}  // namespace

void make_flash_clip(const std::filesystem::path& path, int width, int height, double seconds) {
  // The box fills the picture for frame 0 only. Quantizer 0 makes x264 lossless, so the flash
  // can't smear into later frames.
  ffmpeg_or_fail({"-f", "lavfi", "-i",
                  "color=c=0x202020:s=" + std::to_string(width) + "x" + std::to_string(height) +
                      ":r=30:d=" + fixed6(seconds) + ",drawbox=c=white:t=fill:enable='lt(n,1)'",
                  "-c:v", "libx264", "-preset", "ultrafast", "-qp", "0", "-pix_fmt", "yuv420p", path.string()});
}

void make_beep_track(const std::filesystem::path& path, double seconds, const std::vector<double>& beep_starts) {
  // Builds a sum such as 0+between(t,0.300000,0.350000), which is nonzero during a beep. The
  // leading 0 keeps it valid when there are no beeps.
  std::string gate = "0";
  for (double s : beep_starts) gate += "+between(t," + fixed6(s) + "," + fixed6(s + 0.05) + ")";
  // The volume is worked out once per audio frame, so frames of 64 samples place each beep within
  // 64 / 44100 s, about 1.5 ms.
  ffmpeg_or_fail({"-f", "lavfi", "-i", "sine=f=1000:r=44100:d=" + fixed6(seconds), "-af",
                  "asetnsamples=n=64,volume='if(" + gate + ",4,0)':eval=frame", "-ac", "2", "-c:a", "pcm_s16le",
                  path.string()});
}

void make_tone(const std::filesystem::path& path, double seconds, int frequency) {
  ffmpeg_or_fail({"-f", "lavfi", "-i", "sine=f=" + std::to_string(frequency) + ":r=44100:d=" + fixed6(seconds), "-ac",
                  "2", "-c:a", "pcm_s16le", path.string()});
}

MediaFacts probe_media(const std::filesystem::path& path) {
  MediaFacts facts;
  const std::string text =
      ffprobe_or_fail({"-v", "error", "-count_frames", "-show_format", "-show_streams", "-of", "json", path.string()});
  if (text.empty()) return facts;
  const auto doc = nlohmann::json::parse(text);
  // ffprobe writes some numbers as JSON strings, durations among them, and others as numbers. Both
  // are read, and a missing key gives 0.
  auto number = [](const nlohmann::json& obj, const char* key) -> double {
    if (!obj.contains(key)) return 0;
    const auto& v = obj[key];
    if (v.is_string()) return std::atof(v.get<std::string>().c_str());
    if (v.is_number()) return v.get<double>();
    return 0;
  };
  facts.format_name = doc["format"].value("format_name", "");
  facts.duration = number(doc["format"], "duration");
  for (const auto& s : doc["streams"]) {
    StreamFacts f;
    f.codec_name = s.value("codec_name", "");
    f.width = s.value("width", 0);
    f.height = s.value("height", 0);
    f.duration = number(s, "duration");
    f.sample_rate = static_cast<int>(number(s, "sample_rate"));
    f.channels = s.value("channels", 0);
    // Without a count the field stays at -1, which can't be taken for an empty stream.
    if (s.contains("nb_read_frames")) f.frames = static_cast<std::int64_t>(number(s, "nb_read_frames"));
    const std::string type = s.value("codec_type", "");
    // Only the first stream of each type is kept.
    if (type == "video" && !facts.video) facts.video = f;
    if (type == "audio" && !facts.audio) facts.audio = f;
  }
  return facts;
}

std::vector<int> bright_frames(const std::filesystem::path& path) {
  const std::string raw =
      ffmpeg_or_fail({"-i", path.string(), "-map", "0:v:0", "-vf", "scale=16:9,format=gray", "-f", "rawvideo", "-"});
  std::vector<int> frames;
  // Scaled to 16x9 grey, a frame is 144 bytes, one per pixel, so the byte offset divided by 144 is
  // the frame index.
  constexpr std::size_t kFrameBytes = std::size_t{16} * 9;
  for (std::size_t i = 0; i + kFrameBytes <= raw.size(); i += kFrameBytes) {
    unsigned sum = 0;
    // char may be signed; without the cast bright pixels would count as negative.
    for (std::size_t k = 0; k < kFrameBytes; ++k) sum += static_cast<unsigned char>(raw[i + k]);
    if (sum / kFrameBytes > 200) frames.push_back(static_cast<int>(i / kFrameBytes));
  }
  return frames;
}

std::vector<double> sound_onsets(const std::filesystem::path& path) {
  constexpr int kRate = 8000;
  const std::string raw = ffmpeg_or_fail(
      {"-i", path.string(), "-map", "0:a:0", "-ac", "1", "-ar", std::to_string(kRate), "-f", "s16le", "-"});
  std::vector<double> onsets;
  const auto* samples = reinterpret_cast<const std::int16_t*>(raw.data());
  const std::size_t count = raw.size() / 2;
  std::size_t quiet_run = kRate;  // the start counts as after quiet
  for (std::size_t i = 0; i < count; ++i) {
    if (std::abs(static_cast<int>(samples[i])) > 1500) {
      // 800 samples are 100 ms. A tone's own zero crossings give far shorter quiet runs, so a beep
      // counts once; a start at sample 2400 is reported as 0.3 s.
      if (quiet_run >= kRate / 10) onsets.push_back(static_cast<double>(i) / kRate);
      quiet_run = 0;
    } else {
      ++quiet_run;
    }
  }
  return onsets;
}

}  // namespace tessavolta::testing

#include "support/requests.h"

namespace tessavolta::testing {

std::vector<std::filesystem::path> leftover_job_folders() {
  std::vector<std::filesystem::path> found;
  // The closing dash keeps process 42 from matching the folders of process 4242, and other test
  // processes are left out.
  const std::string pid = std::to_string(::getpid()) + "-";
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path())) {
    const std::string name = entry.path().filename().string();
    for (const char* prefix : {"slideshow-export-pieces-", "slideshow-export-segments-"}) {
      if (name.starts_with(prefix + pid)) found.push_back(entry.path());
    }
  }
  return found;
}

}  // namespace tessavolta::testing
