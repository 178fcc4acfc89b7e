#include "export/finished_file_check.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "export/paths/segmented/segment_export.h"
#include "export/timeline/frames.h"
#include "media/media_binary.h"
#include "probe/ffprobe.h"
#include "process/child_process.h"
#include "process/utf8.h"

namespace tessavolta {
namespace {

// An AAC frame holds 1024 samples; the mix is resampled to 44.1 kHz.
constexpr double kAacFrameMs = 1024.0 * 1000.0 / 44100.0;

std::uint64_t stretch_ms(std::uint64_t start, std::uint64_t end) { return end > start ? end - start : 0; }

double job_fps(const ExportJobInput& job) { return job.fps.value_or(job.ir.canvas.fps); }

double frame_ms(double fps) { return fps > 0.0 && std::isfinite(fps) ? 1000.0 / fps : 0.0; }

double frame_ms(const ExportJobInput& job) { return frame_ms(job_fps(job)); }

std::optional<std::uint64_t> whole_count(const nlohmann::json& stream, const char* key) {
  const std::string text = stream.value(key, "");
  if (text.empty() || text == "N/A") return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

// The longest line of the report kept: its stream and format lines are far
// shorter; a longer one is no line of this report.
constexpr std::size_t kLongestReportLine = 4096;

// Decoding a file goes far faster than playing it, even on a slow machine:
// a read-back that lasts this long is stuck on a disk that no longer
// answers.
TimeLimit read_back_limit(const FinishedFileExpectation& expected) {
  const std::uint64_t playing_ms = std::max(expected.longest_ms, expected.duration_ms);
  return TimeLimit{std::chrono::minutes(2) + 2 * std::chrono::milliseconds(playing_ms)};
}

struct ReadBack {
  ReadBackLines lines;
  ProcessOutput run;
};

// ffprobe run to its end, its report taken in line by line as it comes.
std::optional<ReadBack> read_back(const std::vector<std::string>& args, const TimeLimit& limit,
                                  const CancelFlag& cancel, const ReadBackFrames& on_frames, std::string* spawn_error) {
  ReadBack result;
  RunOptions options;
  options.limit = limit;
  options.stop = [&cancel] { return cancel_requested(cancel); };
  options.on_stdout = [&](std::string_view bytes) {
    if (result.lines.take(bytes) && on_frames) on_frames(result.lines.video_frames());
  };
  auto run = run_process(resolve_media_binary("ffprobe", kFfprobePathVariable), args, spawn_error, options);
  if (!run) return std::nullopt;
  result.lines.take("\n");
  result.run = std::move(*run);
  return result;
}

}  // namespace

bool ReadBackLines::take(std::string_view bytes) {
  const std::uint64_t before = video_frames_;
  while (!bytes.empty()) {
    const auto end = bytes.find('\n');
    if (end == std::string_view::npos) {
      if (pending_.size() < kLongestReportLine) pending_.append(bytes.substr(0, kLongestReportLine - pending_.size()));
      break;
    }
    if (pending_.empty()) {
      line(bytes.substr(0, end));
    } else {
      if (pending_.size() < kLongestReportLine) pending_.append(bytes.substr(0, std::min(end, kLongestReportLine)));
      line(pending_);
      pending_.clear();
    }
    bytes.remove_prefix(end + 1);
  }
  return video_frames_ > before;
}

void ReadBackLines::line(std::string_view text) {
  // One line for each frame decoded, or each packet read where the video
  // is not decoded; the other streams' lines are only skipped.
  for (const auto& [entry, video] : {std::pair<std::string_view, std::string_view>{"frame|", "frame|media_type=video"},
                                     {"packet|", "packet|codec_type=video"}}) {
    if (text.substr(0, entry.size()) != entry) continue;
    if (text.substr(0, video.size()) == video && (text.size() == video.size() || text[video.size()] == '|')) {
      ++video_frames_;
    }
    return;
  }
  if (text.empty() || text.size() >= kLongestReportLine || kept_.size() >= kLongestReportLine * 16) return;
  kept_.append(text);
  kept_.push_back('\n');
}

nlohmann::json ReadBackLines::report() const {
  constexpr auto npos = std::string_view::npos;
  nlohmann::json report = {{"streams", nlohmann::json::array()}};
  std::string_view rest = kept_;
  while (!rest.empty()) {
    const auto end = std::min(rest.find('\n'), rest.size());
    const std::string_view text = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    const auto bar = text.find('|');
    std::string_view fields_text = bar == npos ? std::string_view{} : text.substr(bar + 1);
    nlohmann::json fields = nlohmann::json::object();
    while (!fields_text.empty()) {
      const auto cut = std::min(fields_text.find('|'), fields_text.size());
      const std::string_view field = fields_text.substr(0, cut);
      fields_text.remove_prefix(std::min(cut + 1, fields_text.size()));
      const auto eq = field.find('=');
      if (eq != npos) fields[std::string(field.substr(0, eq))] = std::string(field.substr(eq + 1));
    }
    const std::string_view section = text.substr(0, bar);
    if (section == "stream") {
      report["streams"].push_back(std::move(fields));
    } else if (section == "format") {
      report["format"] = std::move(fields);
    }
  }
  return report;
}

FinishedFileExpectation finished_file_expectation(const RunExportRequest& request) {
  const ExportJobInput& job = request.job;
  const auto& ir = job.ir;
  FinishedFileExpectation e;
  e.duration_ms = ir.total_duration_ms;
  if (job.kind == "muxed" || job.kind == "video_only") {
    e.video = true;
    e.audio = job.kind == "muxed";
    e.frame_ms = frame_ms(job);
    e.tolerance_ms += std::max(e.frame_ms, e.audio ? kAacFrameMs : 0.0);
    e.overrun_ms += e.frame_ms + (e.audio ? kAacFrameMs : 0.0);
    // The visual track joined with its transitions, as a chunk of all of it
    // measures; it may end before the music does, and then the video stream
    // ends with it, in a file with sound too.
    std::uint64_t visual_ms = e.duration_ms;
    if (!ir.video_segments.empty()) {
      visual_ms = std::min(visual_ms, chunk_segment(ir.video_segments, job_fps(job)).timeline_end_ms);
    }
    if (!e.audio) e.duration_ms = visual_ms;
    e.video_frames = timeline_frame_count(e.duration_ms, job_fps(job));
    const double whole = std::floor(static_cast<double>(visual_ms) / 1000.0 * job_fps(job) + 1e-6);
    e.fewest_video_frames =
        std::min<std::uint64_t>(e.video_frames, whole > 0.0 ? static_cast<std::uint64_t>(whole) : 0);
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

FinishedFileExpectation video_piece_expectation(std::uint64_t frames, double fps) {
  FinishedFileExpectation e;
  e.video = true;
  e.frame_ms = frame_ms(fps);
  e.duration_ms = static_cast<std::uint64_t>(std::llround(static_cast<double>(frames) * e.frame_ms));
  e.longest_ms = e.duration_ms;
  e.video_frames = frames;
  e.fewest_video_frames = frames;
  e.tolerance_ms += e.frame_ms;
  e.overrun_ms += e.frame_ms;
  return e;
}

std::optional<std::string> finished_file_error(const std::filesystem::path& path,
                                               const FinishedFileExpectation& expected, const CancelFlag& cancel,
                                               const ReadBackFrames& on_frames, const ReadBackWay& way) {
  const std::string shown = lossy_utf8(path.string());
  const std::string prefix = "Finished export file is damaged: ";
  // Counting the packets reads every one of them: an index written in front
  // of data that never reached the disk shows as packets that cannot be read.
  // Counting the frames decodes every packet; a line for each decoded frame
  // (or, where the video is not decoded, each packet read) lets the reading
  // be followed. ffprobe decodes on one thread unless asked: on every
  // processor the reading takes a fraction of the time.
  std::vector<std::string> args{"-v", "error", "-threads", std::to_string(way.threads)};
  if (!way.decode_video) args.insert(args.end(), {"-skip_frame:v", "all"});
  if (!way.deblock) args.insert(args.end(), {"-skip_loop_filter:v", "all"});
  args.insert(args.end(), {"-count_packets", "-count_frames", "-show_entries",
                           std::string("stream=codec_type,nb_frames,nb_read_packets,nb_read_frames:format=duration:") +
                               (way.decode_video ? "frame=media_type" : "packet=codec_type"),
                           "-print_format", "compact", media_path_argument(path.string())});
  std::string spawn_error;
  const TimeLimit limit = read_back_limit(expected);
  const auto back = read_back(args, limit, cancel, on_frames, &spawn_error);
  if (!back) return prefix + "Failed to spawn ffprobe for " + shown + ": " + spawn_error;
  if (back->run.stopped) return std::string("Export cancelled during the read-back.");
  if (back->run.timed_out) {
    return prefix + "ffprobe took longer than " + limit.text() + " to read " + shown + " and was stopped";
  }
  if (!back->run.status.success()) {
    std::string err = lossy_utf8(back->run.err);
    while (!err.empty() && (err.back() == '\n' || err.back() == ' ')) err.pop_back();
    return prefix + "ffprobe exited with " + back->run.status.text() + " for " + shown + ": " + err;
  }
  const nlohmann::json report = back->lines.report();
  if (report["streams"].empty() && !report.contains("format")) return prefix + "ffprobe gave no report for " + shown;
  bool video = false;
  bool audio = false;
  std::optional<std::uint64_t> video_frames;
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
      if (type == "video" && !video_frames) {
        const auto packets = whole_count(stream, "nb_read_packets");
        // A packet of the video is one frame: counted, where they were
        // decoded before.
        video_frames = way.decode_video ? whole_count(stream, "nb_read_frames") : packets;
        if (video_frames && packets && *video_frames < *packets) {
          return prefix + shown + " decodes " + std::to_string(*video_frames) + " of its " + std::to_string(*packets) +
                 " video packets";
        }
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
  const auto measured = static_cast<double>(*duration);
  const double rendered = std::max({static_cast<double>(expected.longest_ms), static_cast<double>(expected.duration_ms),
                                    static_cast<double>(expected.video_frames) * expected.frame_ms});
  if (measured < static_cast<double>(expected.duration_ms) - expected.tolerance_ms ||
      measured > rendered + expected.overrun_ms) {
    return prefix + shown + " lasts " + std::to_string(*duration) + " ms instead of " +
           std::to_string(expected.duration_ms) + " ms";
  }
  if (expected.video && video_frames &&
      (*video_frames > expected.video_frames || *video_frames < expected.fewest_video_frames)) {
    return prefix + shown + " holds " + std::to_string(*video_frames) + " video frames instead of " +
           std::to_string(expected.video_frames);
  }
  return std::nullopt;
}

}  // namespace tessavolta
