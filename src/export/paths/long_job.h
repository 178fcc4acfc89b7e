#pragma once
// What the two long-job paths share (the pieces encoded with the finished
// file's settings and joined, and the lossless segment files with their
// stitch): the progress bands, the pool that runs many ffmpeg encodes at
// once with the first-failure rule, and the finalize step that puts the
// file in place.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "export/draw/move_feed.h"
#include "export/finished_file_check.h"
#include "export/graph/filtergraph.h"
#include "export/output_guard.h"
#include "export/paths/job_folder.h"
#include "export/paths/read_back_tail.h"
#include "export/progress.h"
#include "export/request/request.h"
#include "export/result.h"
#include "export/session.h"
#include "export/tool/tool_run.h"

namespace tessavolta {

// The job's percent: encodes 0–80, joining 80–95, muxing 95–100.
struct ProgressBand {
  double start = 0.0;
  double end = 1.0;
};
inline constexpr double kEncodeBandEnd = 0.80;
inline constexpr ProgressBand kStitchBand{0.80, 0.95};
inline constexpr ProgressBand kMuxBand{0.95, 1.0};
inline constexpr const char* kStitchedFileName = "stitched-video.mp4";

ExportProgressPayload band_progress(std::uint64_t total, const ExportProgressContext& context, double fraction);

// What the watched runs of one job share: the tool, where progress goes,
// the cancel flag, the timeline's length the percent is a share of, and the
// label a failure's text starts with.
struct JobRuns {
  std::string ffmpeg;
  ExportProgressCallback progress;
  CancelFlag cancel;
  std::uint64_t total_ms = 0;
  std::string label;
};

// One ffmpeg run of a job's step: its command and output, the step's
// progress record and the band its percent is mapped into.
struct BandedRun {
  FfmpegCommand command;
  std::filesystem::path output;
  ExportProgressContext context;
  ProgressBand band;
};

// One prepared ffmpeg command run with its progress mapped into its band.
StepOutcome run_ffmpeg_command(const JobRuns& job, const BandedRun& run);

// The last part of a path after "/" or "\".
std::string display_name(const std::string& path);

// A failure of the job's own steps, told by its internal text.
ExportRunResult failed_result(std::string details);

// ---------------------------------------------------------------------------
// Many encodes at once

// One encode of the pool. A task with `error` fails with that text when a
// worker takes it. Tasks that do not `count` (the sound of a piece job) run
// in the pool but are not among the progress counters.
struct EncodeTask {
  std::string name;  // the progress messages' text
  std::uint64_t length_ms = 0;
  FfmpegCommand command;
  std::filesystem::path output;
  std::optional<std::string> error;
  bool counts = true;
  // Moves drawn by this process: their pictures are made first, then their
  // frames are written while the encode reads them.
  std::vector<MoveFeed> feeds;
  // What the encode's file must read back as, when it is read back beside
  // the encodes that follow it: the join then copies packets already
  // decoded, and the finished file's read-back need not decode them again.
  std::optional<FinishedFileExpectation> read_back;
};

struct ParallelEncode {
  std::string ffmpeg;
  std::string label;  // export_context_label of the job
  std::uint64_t total_ms = 0;
  ExportProgressCallback progress;
  CancelFlag cancel;
  // At most this many encodes at once, whatever the concurrency says (0:
  // no further limit).
  std::size_t max_workers = 0;
  // Where the files still to be read back when the encodes are done go,
  // to be read beside what follows; none: the pool reads them itself
  // before it returns.
  ReadBackTail* tail = nullptr;
};

// Runs the counted tasks on max(1, min(segment_encode_concurrency,
// max_workers, tasks)) workers, the longest first; one thread beside them
// runs the tasks that do not count, two more make the feeds' pictures
// ahead of the encodes, and one reads back the files of the tasks that ask
// for it as they are made (those left when the encodes are done go to the
// job's tail, when it has one). The first failure raises the cancel flag
// and stops the others. The outputs in task order, or the phase's answer.
std::variant<std::vector<std::filesystem::path>, ExportRunResult> encode_in_parallel(
    const ParallelEncode& job, const std::vector<EncodeTask>& tasks);

// ---------------------------------------------------------------------------
// Finalize

// The mixed sound of a muxed job: the inputs, the graph and its pad.
struct MuxPlan {
  std::vector<std::string> audio_args;
  std::string graph;
  std::string audio_label;
};
// The mix with its sound inputs numbered from `first_input`; the error text
// of a job the mux would refuse.
std::variant<MuxPlan, std::string> plan_mux(const RunExportRequest& request, std::size_t first_input);

// The joined video in the job's folder, the sound to mux in with it (none:
// the video is the file), and whether the finished file's read-back must
// decode the video (not when every packet of it was decoded before the
// join copied it).
struct JoinedVideo {
  std::filesystem::path video;
  std::optional<MuxPlan> mux;
  bool decode_video = true;
};

// The end of a long job: the joined video muxed with the mixed sound, or
// copied, into the partial file, which then moves into place.
// The pieces of the tail are waited for after the mux and the check of the
// finished file, which runs beside them, before the move: a damaged one is
// the answer, whatever the mux or the check made of it.
ExportRunResult finalize_long_job(const std::string& ffmpeg, const JoinedVideo& video, const RunExportRequest& request,
                                  PartialOutput& partial, const ExportProgressCallback& progress,
                                  const ExportSessionClaim& claim, ReadBackTail& tail);

// What both long-job paths check and make before anything is encoded: the
// job's size, the mix a muxed job needs, the output's folder with no stale
// partial file, and the job's folder.
struct LongJobStart {
  OutputDimensions dims;
  std::optional<MuxPlan> mux;
  PartialOutput partial;
  JobFolder dir;
  std::string ffmpeg;
};

// The first progress message of a long job: "Encoding {n} clips…".
void send_encode_start(const ExportProgressCallback& progress, std::size_t n, std::uint64_t total);

// ---------------------------------------------------------------------------
// The skeleton: start → encode pool → join → finalize

// A path's encodes: how many the first message counts, the pool's tasks in
// order and at most how many run at once (0: no further limit).
struct LongJobEncodes {
  std::size_t count = 0;
  std::vector<EncodeTask> tasks;
  std::size_t max_workers = 0;
};

// What a long-job path supplies: the prefix of its job folder's name
// (job_folder.h), where its mix numbers its sound inputs from, its encodes,
// and the join of the pool's outputs (in task order).
struct LongJobPath {
  std::string_view folder_prefix;
  std::size_t first_audio_input = 0;
  std::function<LongJobEncodes(const LongJobStart&)> encodes;
  std::function<std::variant<JoinedVideo, ExportRunResult>(const LongJobStart&, std::vector<std::filesystem::path>)>
      join;
};

// The start of a job on `path`, or the answer of a job that cannot start.
std::variant<LongJobStart, ExportRunResult> start_long_job(const RunExportRequest& request, const LongJobPath& path,
                                                           const ExportSessionClaim& claim);

// Runs a long job on `path`'s steps. A failure after a cancel answers as
// the cancel.
ExportRunResult run_long_job(const LongJobPath& path, const ExportProgressCallback& progress,
                             const RunExportRequest& request, const ExportSessionClaim& claim);

// The answer of a join whose run failed: the cancel when it came first.
ExportRunResult join_failure(const StepOutcome& outcome, const CancelFlag& cancel);

}  // namespace tessavolta
