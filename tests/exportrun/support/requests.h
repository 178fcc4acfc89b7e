/*
 * Turns a few plain values into the nested input structs of an export, so that a test can state a
 * whole timeline in one expression. Segments name their asset by id, and request() puts segments
 * and assets together on a fixed 320 by 180 canvas. No builder checks that the ids match or that
 * the times fit the total, so a test can also build a broken request. The channel at the end
 * collects what a run sends, under a lock, and hands each message to an optional callback.
 */
#pragma once
// Export requests built in code for the tests.

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "export/export.h"
#include "export/output_guard.h"
#include "export/request/request.h"
#include "export/tool/tool_run.h"

namespace tessavolta::testing {

// The default size is that of the canvas set in request(); the tests pass 0, 0 and a duration for
// sounds.
inline ExportAssetInput asset(std::string id, const std::filesystem::path& path, std::string kind,
                              std::uint32_t w = 320, std::uint32_t h = 180,
                              std::optional<std::uint64_t> duration_ms = std::nullopt) {
  ExportAssetInput a;
  a.asset_id = std::move(id);
  a.path = path.string();
  a.kind = std::move(kind);
  a.width = w;
  a.height = h;
  a.duration_ms = duration_ms;
  return a;
}

inline VideoSegmentInput visual(std::string clip, std::string asset_id, std::uint64_t start, std::uint64_t end,
                                std::string transition = "cut", std::uint64_t transition_ms = 0) {
  VideoSegmentInput s;
  s.clip_id = std::move(clip);
  s.asset_id = std::move(asset_id);
  s.timeline_start_ms = start;
  s.timeline_end_ms = end;
  s.transform.mode = "static";
  s.transform.static_keyframe = TransformKeyframeInput{1.0, 0.5, 0.5};
  // With the default "cut" transition_out stays unset, and transition_ms is dropped whatever its
  // value.
  if (transition != "cut") s.transition_out = ImageTransitionOutInput{transition, transition_ms};
  return s;
}

inline AudioSegmentInput sound(std::string clip, std::string asset_id, std::uint64_t start, std::uint64_t end,
                               std::uint64_t fade_in = 0, std::uint64_t fade_out = 0) {
  AudioSegmentInput s;
  s.clip_id = std::move(clip);
  s.asset_id = std::move(asset_id);
  s.timeline_start_ms = start;
  s.timeline_end_ms = end;
  s.audio_params.fade_in_ms = fade_in;
  s.audio_params.fade_out_ms = fade_out;
  return s;
}

inline RunExportRequest request(std::string kind, const std::filesystem::path& output, std::uint64_t total_ms,
                                std::vector<VideoSegmentInput> video, std::vector<AudioSegmentInput> audio,
                                std::vector<ExportAssetInput> assets) {
  RunExportRequest r;
  r.job.kind = std::move(kind);
  r.job.output_path = output.string();
  r.job.ir.total_duration_ms = total_ms;
  r.job.ir.canvas = CompositionCanvasInput{320, 180, 30.0};
  r.job.ir.video_segments = std::move(video);
  r.job.ir.audio_segments = std::move(audio);
  r.assets = std::move(assets);
  return r;
}

// Collects the progress messages of a run; `on_message` may act on each.
class RecordingChannel : public ProgressChannel {
 public:
  // send() reads this without the lock, so set it before a run can send its first message.
  std::function<void(const nlohmann::json&)> on_message;
  bool send(const nlohmann::json& message) override {
    {
      std::lock_guard lock(mutex_);
      messages_.push_back(message);
    }
    // Runs after the lock is released: a callback that calls messages() would otherwise lock the
    // same non-recursive mutex twice on one thread.
    if (on_message) on_message(message);
    return true;
  }
  std::vector<nlohmann::json> messages() {
    std::lock_guard lock(mutex_);
    // The copy is made while the lock is held, so the caller can walk it while the run goes on
    // sending.
    return messages_;
  }

 private:
  std::mutex mutex_;
  std::vector<nlohmann::json> messages_;
};

// Entries of the temporary folder that long jobs of this process made, on
// either path.
std::vector<std::filesystem::path> leftover_job_folders();

}  // namespace tessavolta::testing
