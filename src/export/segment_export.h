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

#include "export/filtergraph.h"
#include "export/runner.h"
#include "export/types.h"

namespace tessavolta {

// ---------------------------------------------------------------------------
// The temporary folder

// The output path with every character that is not an ASCII letter or digit
// replaced by one "_".
std::string sanitize_path_token(std::string_view text);

// "slideshow-export-segments-{pid}-{token}-{nanos}". The token keeps only its
// last characters when needed, so the name always fits in one directory
// entry whatever the length of the output path.
std::string segment_dir_name(std::string_view output_path, long pid, std::uint64_t nanos);

// Owns the export's temporary folder and removes it, with everything in it,
// when dropped.
class TempSegmentDir {
 public:
  // Nothing, with "Failed to create segment temp directory {}: {}" in
  // `error`, when the folder cannot be made.
  static std::optional<TempSegmentDir> create(std::string_view output_path, std::string* error);

  TempSegmentDir(TempSegmentDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  TempSegmentDir(const TempSegmentDir&) = delete;
  TempSegmentDir& operator=(const TempSegmentDir&) = delete;
  TempSegmentDir& operator=(TempSegmentDir&&) = delete;
  ~TempSegmentDir();

  const std::filesystem::path& path() const { return path_; }

 private:
  explicit TempSegmentDir(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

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

// The segment that stands for one chunk file in the next pass.
VideoSegmentInput chunk_segment(const std::vector<VideoSegmentInput>& chunk, double fps);

// The graph that joins segment files with their segments' transitions. Each
// input is read at its own timestamps (the files are written at the output
// rate), so each contributes exactly the frames of its slot. `lead_ms` is
// where the first file starts on the timeline when the graph joins a batch
// that does not start at 0: its cuts then land on the same frames as in a
// join of the whole timeline.
Fallible<FilterGraphPlan> build_stitch_filtergraph(const std::vector<std::filesystem::path>& files,
                                                   const std::vector<VideoSegmentInput>& segments,
                                                   const OutputDimensions& dims, std::uint64_t lead_ms = 0);

// ---------------------------------------------------------------------------
// Runs

struct ProgressBand {
  double start = 0.0;
  double end = 1.0;
};

struct StepOutcome {
  enum class Kind { Done, Failed, Cancelled };
  Kind kind = Kind::Done;
  std::string message;
  static StepOutcome done() { return {}; }
  static StepOutcome failure(std::string m) { return {Kind::Failed, std::move(m)}; }
  static StepOutcome cancelled() { return {Kind::Cancelled, "Export cancelled."}; }
};

// One prepared ffmpeg command, polled every 100 ms, its progress mapped into
// `band` of the job's percent. A failed or cancelled run deletes its output.
StepOutcome run_ffmpeg_command(const std::string& ffmpeg, const std::vector<std::string>& args,
                               const std::filesystem::path& output, const ExportProgressCallback& progress,
                               const CancelFlag& cancel, std::uint64_t total_ms, const std::string& label,
                               const ExportProgressContext& context, ProgressBand band);

// The segmented path of run_export_inner.
ExportRunResult run_segmented_export(const ExportProgressCallback& progress, const RunExportRequest& request,
                                     const CancelFlag& cancel);

}  // namespace tessavolta
