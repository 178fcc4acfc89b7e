#pragma once
// Long video jobs: every visual segment encoded by its own ffmpeg run into a
// private temporary folder, several at once; the segment files stitched into
// one video in passes of bounded fan-in; then the mixed sound muxed in (or
// the video copied) into the partial file, which moves into place.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "export/graph/filtergraph.h"
#include "export/output_guard.h"
#include "export/paths/job_folder.h"
#include "export/progress.h"
#include "export/request/request.h"
#include "export/result.h"
#include "export/session.h"
#include "export/tool/tool_run.h"

namespace tessavolta {

// ---------------------------------------------------------------------------
// Stitch plan

// SLIDESHOW_STITCH_MAX_INPUTS, read anew on every call: 32 unless it is an
// unsigned decimal; values below 2 are raised to 2.
std::uint64_t stitch_max_inputs();

struct StitchPlanCounts {
  std::uint64_t pass_count = 1;
  std::uint64_t chunk_count = 1;
};
StitchPlanCounts stitch_plan_counts(std::uint64_t segment_files);

// "segment-{:04}.{ext}"
std::string segment_file_name(std::size_t index, bool h264_segments);
// "stitch-pass-{}-chunk-{:04}.mkv"
std::string stitch_chunk_file_name(std::uint64_t pass_index, std::size_t chunk_index);

// The segment that stands for one chunk of segments: the chunk's length,
// the last segment's transition.
VideoSegmentInput chunk_segment(const std::vector<VideoSegmentInput>& chunk, double fps);

// One input file of a stitch: its exact frames and what it shares with the
// next file.
struct StitchInput {
  std::filesystem::path path;
  std::uint64_t frames = 0;
  JoinEdge next;
};
// The segment files with the frames of their clips (clip_frames).
std::vector<StitchInput> stitch_inputs(const std::vector<std::filesystem::path>& files,
                                       const std::vector<VideoSegmentInput>& segments, double fps);

// The graph that joins the files with their blends.
Fallible<FilterGraphPlan> build_stitch_filtergraph(const std::vector<StitchInput>& inputs,
                                                   const OutputDimensions& dims);

struct StitchState {
  std::string ffmpeg;
  std::filesystem::path dir;
  std::filesystem::path stitched_path;
  CancelFlag cancel;
  ExportProgressCallback progress;
  const RunExportRequest* request = nullptr;
  OutputDimensions dims;
  std::uint64_t total_ms = 0;
  std::uint64_t pass_count = 1;
  std::uint64_t chunks_completed = 0;
  std::uint64_t chunk_count = 1;
};

// Joins the files into s.stitched_path, in passes of bounded fan-in.
StepOutcome stitch_segment_videos(StitchState& s, const std::vector<StitchInput>& inputs, std::uint64_t pass_index);

// The segmented path: lossless (or fast H.264) segment files, stitched.
ExportRunResult run_segmented_export(const ExportProgressCallback& progress, const RunExportRequest& request,
                                     const ExportSessionClaim& claim);

}  // namespace tessavolta
