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

// Task i belongs to clip i and writes the file numbered i, so the tasks stand in timeline order.
// The vector is sized up front and a clip that fails keeps its slot.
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
      // Only this slot carries the error and stays without a command; the loop still builds the
      // tasks of the other clips.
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
    // With passthrough ffmpeg neither repeats nor drops frames to even out the rate, so the file
    // keeps the frames the graph made, which the stitch's blends rely on. Sound is left out here
    // and joins at the mux.
    options.insert(options.end(), {"-fps_mode", "passthrough", "-an", "-f", format.container});
    command.outputs.push_back({std::move(options), task.output.string()});
    command.progress = true;
  }
  return tasks;
}

}  // namespace

std::string segment_file_name(std::size_t index, bool h264_segments) {
  char buf[48];
  // Four digits are a minimum, not a limit: index 7 gives segment-0007.mkv, and index 12345 is
  // written in full. Even a 20-digit index fits the buffer.
  std::snprintf(buf, sizeof buf, "segment-%04zu.%s", index, h264_segments ? "mp4" : "mkv");
  return buf;
}

// Fills in the two steps that differ from other long jobs, the encodes and the join, and leaves
// the running to run_long_job. Both lambdas capture this call's locals by reference, so they must
// not be kept after it returns.
ExportRunResult run_segmented_export(const ExportProgressCallback& progress, const RunExportRequest& request,
                                     const ExportSessionClaim& claim) {
  const auto& job = request.job;
  const CancelFlag& cancel = claim.cancel_flag();
  LongJobPath path;
  path.folder_prefix = kSegmentFolderPrefix;
  // The stitched video is input 0 of the mux.
  path.first_audio_input = 1;
  path.encodes = [&](const LongJobStart& start) {
    // Only clips become tasks, with no sound task in front, so the join can hand its whole file
    // list to the stitch.
    return LongJobEncodes{job.ir.video_segments.size(), segment_tasks(request, start.dims, start.dir.path()), 0};
  };
  path.join = [&](const LongJobStart& start,
                  std::vector<std::filesystem::path> files) -> std::variant<JoinedVideo, ExportRunResult> {
    const StitchPlanCounts counts = stitch_plan_counts(files.size());
    StitchState stitch{start.ffmpeg,
                       start.dir.path(),
                       start.dir.path() / kStitchedFileName,
                       cancel,
                       progress,
                       &request,
                       start.dims,
                       job.ir.total_duration_ms,
                       counts.pass_count,
                       0,
                       counts.chunk_count};
    const StepOutcome stitched =
        stitch_segment_videos(stitch, stitch_inputs(files, job.ir.video_segments, start.dims.fps), 0);
    if (!stitched.ok()) return join_failure(stitched, cancel);
    // The mux plan is passed on as it came, since this path has not encoded the sound beforehand.
    return JoinedVideo{stitch.stitched_path, start.mux};
  };
  return run_long_job(path, progress, request, claim);
}

}  // namespace tessavolta
