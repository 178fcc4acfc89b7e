#include "export/finished_file_check.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "export/paths/segmented/segment_export.h"
#include "media/media_binary.h"
#include "probe/ffprobe.h"
#include "process/child_process.h"
#include "process/utf8.h"

namespace tessavolta {
namespace {

// An AAC frame holds 1024 samples; the mix is resampled to 44.1 kHz.
constexpr double kAacFrameMs = 1024.0 * 1000.0 / 44100.0;

std::uint64_t stretch_ms(std::uint64_t start, std::uint64_t end) { return end > start ? end - start : 0; }

double frame_ms(const ExportJobInput& job) {
  const double fps = job.fps.value_or(job.ir.canvas.fps);
  return fps > 0.0 && std::isfinite(fps) ? 1000.0 / fps : 0.0;
}

}  // namespace

FinishedFileExpectation finished_file_expectation(const RunExportRequest& request) {
  const ExportJobInput& job = request.job;
  const auto& ir = job.ir;
  FinishedFileExpectation e;
  e.duration_ms = ir.total_duration_ms;
  if (job.kind == "muxed" || job.kind == "video_only") {
    e.video = true;
    e.audio = job.kind == "muxed";
    e.tolerance_ms += std::max(frame_ms(job), e.audio ? kAacFrameMs : 0.0);
    if (!e.audio && !ir.video_segments.empty()) {
      // The visual track joined with its transitions, as a chunk of all of
      // it measures; it may end before the music does.
      const std::uint64_t track = chunk_segment(ir.video_segments, job.fps.value_or(ir.canvas.fps)).timeline_end_ms;
      e.duration_ms = std::min(e.duration_ms, track);
    }
    e.longest_ms = ir.total_duration_ms;
    return e;
  }
  e.audio = true;
  // WAV holds whole samples: a millisecond of rounding is all.
  if (job.kind == "audio_stem" && job.clip_id) {
    for (const AudioSegmentInput& seg : ir.audio_segments) {
      if (seg.clip_id != *job.clip_id) continue;
      e.duration_ms = stretch_ms(seg.timeline_start_ms, seg.timeline_end_ms);
      for (const ExportAssetInput& asset : request.assets) {
        if (asset.asset_id != seg.asset_id) continue;
        if (asset.duration_ms) {
          e.duration_ms = std::min(e.duration_ms, stretch_ms(seg.source_start_ms.value_or(0), *asset.duration_ms));
        }
        break;
      }
      break;
    }
  }
  e.longest_ms = e.duration_ms;
  return e;
}

std::optional<std::string> finished_file_error(const std::filesystem::path& path,
                                               const FinishedFileExpectation& expected) {
  const std::string shown = lossy_utf8(path.string());
  const std::string prefix = "Finished export file is damaged: ";
  // Counting the packets reads every one of them: an index written in front
  // of data that never reached the disk shows as packets that cannot be read.
  std::string spawn_error;
  const auto run = run_process(
      resolve_media_binary("ffprobe", kFfprobePathVariable),
      {"-v", "error", "-count_packets", "-show_entries", "stream=codec_type,nb_frames,nb_read_packets:format=duration",
       "-print_format", "json", media_path_argument(path.string())},
      &spawn_error);
  if (!run) return prefix + "Failed to spawn ffprobe for " + shown + ": " + spawn_error;
  if (!run->status.success()) {
    std::string err = lossy_utf8(run->err);
    while (!err.empty() && (err.back() == '\n' || err.back() == ' ')) err.pop_back();
    return prefix + "ffprobe exited with " + run->status.text() + " for " + shown + ": " + err;
  }
  const auto report = nlohmann::json::parse(run->out, nullptr, false);
  if (report.is_discarded() || !report.is_object()) return prefix + "ffprobe gave no report for " + shown;
  bool video = false;
  bool audio = false;
  if (const auto streams = report.find("streams"); streams != report.end() && streams->is_array()) {
    for (const auto& stream : *streams) {
      const std::string type = stream.value("codec_type", "");
      video = video || type == "video";
      audio = audio || type == "audio";
      const std::string indexed = stream.value("nb_frames", "");
      const std::string read = stream.value("nb_read_packets", "");
      if (!indexed.empty() && indexed != "N/A" && indexed != read) {
        return prefix + shown + " holds " + read + " of its " + indexed + " " + type + " packets";
      }
    }
  }
  if (expected.video && !video) return prefix + shown + " has no video stream";
  if (expected.audio && !audio) return prefix + shown + " has no audio stream";
  std::optional<std::uint64_t> duration;
  if (const auto format = report.find("format"); format != report.end() && format->is_object()) {
    if (const auto text = format->find("duration"); text != format->end() && text->is_string()) {
      duration = duration_ms_from_text(text->get<std::string>());
    }
  }
  // A file of no samples (a stem of an empty stretch) has no duration to
  // read, and none is expected.
  if (!duration && static_cast<double>(expected.duration_ms) <= expected.tolerance_ms) return std::nullopt;
  if (!duration) return prefix + shown + " has no duration";
  const double measured = static_cast<double>(*duration);
  if (measured < static_cast<double>(expected.duration_ms) - expected.tolerance_ms ||
      measured > static_cast<double>(std::max(expected.longest_ms, expected.duration_ms)) + expected.tolerance_ms) {
    return prefix + shown + " lasts " + std::to_string(*duration) + " ms instead of " +
           std::to_string(expected.duration_ms) + " ms";
  }
  return std::nullopt;
}

}  // namespace tessavolta
