// The segmented path: every clip encoded into its own file (lossless FFV1
// by default, fast H.264 when SLIDESHOW_SEGMENT_CODEC says "h264"), the
// files stitched, the sound muxed in.

#include "export/paths/segmented/segment_export.h"

#include <cstdio>

#include "export/paths/long_job.h"
#include "export/tool/encode.h"
#include "media/media_binary.h"

namespace tessavolta {

namespace {

std::vector<EncodeTask> segment_tasks(const RunExportRequest& request, const OutputDimensions& dims,
                                      const std::filesystem::path& dir) {
  const auto& segments = request.job.ir.video_segments;
  const SegmentFormat format = segment_format();
  const std::vector<ClipFrames> frames = clip_frames(segments, dims.fps);
  std::vector<EncodeTask> tasks(segments.size());
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const VideoSegmentInput& seg = segments[i];
    EncodeTask& task = tasks[i];
    const ExportAssetInput* asset = find_asset(request.assets, seg.asset_id);
    if (!asset) {
      task.error = "Asset not found for id '" + seg.asset_id + "'";
      continue;
    }
    task.name = display_name(asset->path);
    task.length_ms = slot_length_ms(seg);
    task.output = dir / segment_file_name(i, format.extension == "mp4");
    FfmpegCommand& command = task.command;
    append_visual_asset_input_args(command.inputs, *asset);
    // Every file holds its clip's frames, the shared ones included: the
    // stitch blends them.
    command.graph = build_video_segment_filter(0, {"vseg0"}, seg, *asset, slot_seconds(seg),
                                               frame_target(dims, {0, frames[i].count()}));
    command.graph_folder = dir;
    std::vector<std::string> options = {"-map", "[vseg0]"};
    append_video_encoder_args(options, format.profile);
    append_output_frame_rate(options, dims.fps);
    options.insert(options.end(), {"-fps_mode", "passthrough", "-an", "-f", format.container});
    command.outputs.push_back({std::move(options), task.output.string()});
    command.progress = true;
  }
  return tasks;
}

}  // namespace

std::string segment_file_name(std::size_t index, bool h264_segments) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "segment-%04zu.%s", index, h264_segments ? "mp4" : "mkv");
  return buf;
}

ExportRunResult run_segmented_export(const ExportProgressCallback& progress, const RunExportRequest& request,
                                     const CancelFlag& cancel) {
  const auto& job = request.job;
  auto started = start_long_job(request, 1);
  if (auto* answer = std::get_if<ExportRunResult>(&started)) return *answer;
  LongJobStart start = std::get<LongJobStart>(std::move(started));
  const OutputDimensions& dims = start.dims;
  const auto& mux = start.mux;
  PartialOutput& partial = start.partial;
  const JobFolder& dir = start.dir;
  const std::string& ffmpeg = start.ffmpeg;
  const std::size_t n = job.ir.video_segments.size();
  const std::uint64_t total = job.ir.total_duration_ms;
  send_encode_start(progress, n, total);

  const ParallelEncode pool{ffmpeg, export_context_label(job.kind, n, 0), total, progress, cancel};
  auto phase = encode_in_parallel(pool, segment_tasks(request, dims, dir.path()));
  if (auto* answer = std::get_if<ExportRunResult>(&phase)) {
    return *answer;
  }
  const auto& files = std::get<std::vector<std::filesystem::path>>(phase);

  const StitchPlanCounts counts = stitch_plan_counts(files.size());
  StitchState stitch{ffmpeg,
                     dir.path(),
                     dir.path() / kStitchedFileName,
                     cancel,
                     progress,
                     &request,
                     dims,
                     total,
                     counts.pass_count,
                     0,
                     counts.chunk_count};
  const StepOutcome stitched = stitch_segment_videos(stitch, stitch_inputs(files, job.ir.video_segments, dims.fps), 0);
  if (!stitched.ok()) {
    if (cancel_requested(cancel)) return ExportRunResult::cancelled();
    return step_failure_result(stitched);
  }

  ExportRunResult result =
      mux ? finalize_muxed_export(ffmpeg, stitch.stitched_path, request, *mux, partial, progress, cancel)
          : finalize_video_only_export(stitch.stitched_path, partial, request, progress, cancel);
  if (!result.is_ok() && cancel_requested(cancel)) return ExportRunResult::cancelled();
  return result;
}

}  // namespace tessavolta
