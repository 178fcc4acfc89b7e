/*
 * Exports a video timeline in phases: worker threads encode each video segment to its own file,
 * ffmpeg filter graphs join those files in one or more passes, and the joined video is muxed with
 * the sound or copied, then checked and put at the output path. run_segmented_export drives the
 * phases in that order and keeps the intermediate files in a temporary directory. The workers
 * share atomic counters and mutex-guarded results, while the stitch passes carry one state with a
 * count of finished runs. One cancel flag stops all phases; a failing worker raises it too, and
 * the recorded failure text tells the two cases apart.
 */
#include "export/segment_export.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "export/decimal_text.h"
#include "export/encode.h"
#include "export/finished_file_check.h"
#include "export/transform_crop.h"
#include "media/media_binary.h"
#include "process/utf8.h"

namespace tessavolta {

namespace {

// The phases split the overall progress: encoding fills 0 to 80%, stitching goes on to 95% and the
// mux to 100%. Each band begins where the one before it ends, so a border has to be changed on
// both sides or the progress jumps.
constexpr double kSegmentBand = 0.80;
constexpr ProgressBand kStitchBand{0.80, 0.95};
constexpr ProgressBand kMuxBand{0.95, 1.0};
constexpr const char* kStitchedFileName = "stitched-video.mp4";

// A segment that ends at or before its start has length 0. The comparison comes first because the
// unsigned subtraction would otherwise wrap to a huge number.
std::uint64_t slot_length_ms(const VideoSegmentInput& seg) {
  return seg.timeline_end_ms > seg.timeline_start_ms ? seg.timeline_end_ms - seg.timeline_start_ms : 0;
}

double slot_seconds(const VideoSegmentInput& seg) { return static_cast<double>(slot_length_ms(seg)) / 1000.0; }

// The overlap of a segment with the next one, as the video chain joins them.
double transition_seconds(const VideoSegmentInput& seg, double fps) {
  if (!seg.transition_out || seg.transition_out->type == "cut" || seg.transition_out->duration_ms == 0) return 0.0;
  const double len = slot_seconds(seg);
  // The floor keeps the division finite when the rate is zero or negative.
  const double frame = 1.0 / std::max(fps, 0.000001);
  // The overlap stops one frame short of the segment, so part of the clip stays outside it: at 25
  // fps a 1000 ms clip with a 2000 ms transition overlaps by 1.0 - 0.04 = 0.96 s. A clip no longer
  // than a frame overlaps by 0.
  return std::min(static_cast<double>(seg.transition_out->duration_ms) / 1000.0, std::max(len - frame, 0.0));
}

// Negative values are caught before the cast, because converting a double outside the unsigned
// range is undefined.
std::uint64_t truncate_ms(double value) { return value <= 0 ? 0 : static_cast<std::uint64_t>(value); }

// Expresses a share of the whole export as a position on the timeline: with a total of 60000 ms, a
// fraction of 0.5 reports 30000 ms and 50 percent.
ExportProgressPayload band_progress(std::uint64_t total, const ExportProgressContext& context, double fraction) {
  const double percent = std::clamp(fraction * 100.0, 0.0, 100.0);
  return build_export_progress(truncate_ms(static_cast<double>(total) * fraction), total, context, percent);
}

// Cuts after the last separator of either kind, so Windows and POSIX paths both work; a path
// without one is returned whole.
std::string display_name(const std::string& path) {
  const auto cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

ExportRunResult cancelled_result() { return ExportRunResult::error(ExportErrorCode::Cancelled, "Export cancelled."); }

// Once encoding has begun, failures carry this one code, even those found here rather than by
// ffmpeg, such as a segment left without a file. Requests refused earlier get a code of their own.
ExportRunResult failed_result(std::string message) {
  return ExportRunResult::error(ExportErrorCode::FfmpegFailed, std::move(message));
}

// ---------------------------------------------------------------------------
// Segment phase

struct SegmentEncodeState {
  // One slot per segment, made before the threads start and not resized afterwards, so results can
  // arrive in any order and still sit at their segment's index.
  explicit SegmentEncodeState(std::size_t n) : outputs(n) {}
  // The next index to hand out. It runs past the segment count once the workers find nothing left.
  std::atomic<std::size_t> next_index{0};
  // Counts only segments that were encoded successfully.
  std::atomic<std::size_t> completed{0};
  std::atomic<std::size_t> in_flight{0};
  std::mutex failure_mutex;
  // The first text recorded stays. Later ones are often just the "Export cancelled." of encodes
  // that were stopped because of it.
  std::optional<std::string> first_failure;
  std::mutex outputs_mutex;
  std::vector<std::optional<std::filesystem::path>> outputs;
};

// What the workers read in common; the only thing they change through it is the value of the
// cancel flag. The request is borrowed and has to outlive the threads, which holds because
// encode_video_segments joins them before it returns.
struct SegmentJob {
  std::string ffmpeg;
  const RunExportRequest* request = nullptr;
  std::filesystem::path dir;
  OutputDimensions dims;
  std::string label;
  ExportProgressCallback progress;
  CancelFlag cancel;
};

// Both steps happen under the lock, with the text first: workers stopped by the flag come here
// with "Export cancelled.", and must find the real cause already recorded.
void record_segment_failure(SegmentEncodeState& state, const CancelFlag& cancel, std::string text) {
  std::lock_guard lock(state.failure_mutex);
  if (!state.first_failure) state.first_failure = std::move(text);
  cancel->store(true, std::memory_order_release);
}

bool failure_recorded(SegmentEncodeState& state) {
  std::lock_guard lock(state.failure_mutex);
  return state.first_failure.has_value();
}

ExportProgressContext segment_context(std::size_t index, std::size_t n, std::size_t completed, std::size_t in_flight,
                                      const std::string& name) {
  ExportProgressContext context;
  context.phase = "encode_segments";
  context.segment_index = index;
  context.segment_count = n;
  context.segments_completed = completed;
  context.segments_in_flight = in_flight;
  context.message = name;
  return context;
}

// Nothing on success, else the failure text ("Export cancelled." included).
std::optional<std::string> encode_one_segment(const SegmentJob& job, SegmentEncodeState& state, std::size_t index,
                                              const ExportAssetInput& asset, const std::string& name) {
  const auto& segments = job.request->job.ir.video_segments;
  const std::size_t n = segments.size();
  const VideoSegmentInput& seg = segments[index];
  const SegmentFormat format = segment_format();
  // The extension has to agree with the container passed to "-f" below: mp4 when the format says
  // so, otherwise Matroska's.
  const std::filesystem::path file = job.dir / segment_file_name(index, format.extension == "mp4");
  const double length = slot_seconds(seg);
  const std::uint64_t length_ms = slot_length_ms(seg);
  const std::uint64_t total = job.request->job.ir.total_duration_ms;
  const double fps = job.dims.fps;

  std::vector<std::string> args = {"-hide_banner", "-loglevel", "error", "-y"};
  append_visual_asset_input_args(args, asset, fps, length);
  args.push_back("-filter_complex");
  // Each segment has an ffmpeg process of its own, so input index 0 and the label "vseg0" can be
  // the same for all of them.
  args.push_back(build_video_segment_filter(0, "vseg0", seg, asset, job.dims.width, job.dims.height, fps, length));
  args.insert(args.end(), {"-map", "[vseg0]"});
  append_video_encoder_args(args, format.profile);
  append_output_frame_rate(args, fps);
  // "-an" leaves out the sound, which a muxed job gets from its own sound inputs at the end.
  // "-progress pipe:1" makes ffmpeg write its position to standard output, the source of the times
  // given to on_out_time.
  args.insert(args.end(), {"-an", "-f", format.container, "-progress", "pipe:1", "-nostats", file.string()});

  auto on_out_time = [&](std::uint64_t ms) {
    const std::size_t c = state.completed.load();
    const std::size_t f = state.in_flight.load();
    double x = 0.0;
    if (n > 0) {
      // A zero-length slot counts as not begun instead of dividing by zero, and the cap at 1 stops
      // a segment that runs a little long from claiming more than its share.
      const double s = length_ms == 0 ? 0.0 : std::min(static_cast<double>(ms) / static_cast<double>(length_ms), 1.0);
      // Finished segments plus the done part of this one, scaled to the band: with 4 segments, 1
      // completed and this one half done, (0.5 + 1) / 4 * 0.80 = 0.30. Other segments in flight
      // add nothing to the figure.
      x = (s + static_cast<double>(c)) / static_cast<double>(n) * kSegmentBand;
    }
    send_progress(job.progress, band_progress(total, segment_context(index, n, c, f, name), x));
  };
  const FfmpegRunOutcome run = run_ffmpeg_watched(job.ffmpeg, args, kSegmentPollInterval, job.cancel, on_out_time);
  switch (run.kind) {
    case FfmpegRunOutcome::Kind::SpawnFailed:
      return job.label + " Failed to spawn ffmpeg: " + run.system_error;
    case FfmpegRunOutcome::Kind::Cancelled:
      // encode_video_segments compares against this exact text to tell a cancel from a failure, so
      // the two strings have to stay equal.
      return std::string("Export cancelled.");
    // The wait itself failed, so there is no exit code to quote; the system's error and what
    // ffmpeg had printed take its place.
    case FfmpegRunOutcome::Kind::WaitFailed:
      return job.label + " Failed while waiting for ffmpeg: " + run.system_error + ". " +
             format_ffmpeg_failure_with_context(run.error_output, std::nullopt, job.label);
    case FfmpegRunOutcome::Kind::Finished:
      break;
  }
  if (!run.status.success()) return format_ffmpeg_failure_with_context(run.error_output, run.exit_code(), job.label);
  std::lock_guard lock(state.outputs_mutex);
  // Stored only after a successful exit, so an empty slot means that the segment has no finished
  // file.
  state.outputs[index] = file;
  return std::nullopt;
}

// Takes the next free index until none is left, a failure is recorded or the flag is up. Handing
// out one index at a time, rather than fixed shares, keeps the workers busy when segments differ
// in length.
void run_segment_encode_worker(const SegmentJob& job, SegmentEncodeState& state) {
  const auto& request = *job.request;
  const auto& segments = request.job.ir.video_segments;
  const std::size_t n = segments.size();
  const std::uint64_t total = request.job.ir.total_duration_ms;
  if (cancel_requested(job.cancel)) return;
  for (;;) {
    if (failure_recorded(state)) return;
    const std::size_t i = state.next_index.fetch_add(1);
    if (i >= n) return;
    const ExportAssetInput* asset = find_asset(request.assets, segments[i].asset_id);
    if (!asset) {
      // One missing asset ends the whole phase, because the stitch needs a file for each segment.
      record_segment_failure(state, job.cancel, "Asset not found for id '" + segments[i].asset_id + "'");
      return;
    }
    const std::string name = display_name(asset->path);
    const std::size_t c = state.completed.load();
    // The new value is used, so this segment counts itself among those in flight.
    const std::size_t f = state.in_flight.fetch_add(1) + 1;
    send_progress(job.progress, band_progress(total, segment_context(i, n, c, f, name),
                                              static_cast<double>(c) / static_cast<double>(n) * kSegmentBand));
    std::optional<std::string> failure;
    try {
      failure = encode_one_segment(job, state, i, *asset, name);
    } catch (...) {
      // An exception skips the normal decrement, so the count is lowered here before it goes on to
      // the thread's handler in encode_video_segments.
      state.in_flight.fetch_sub(1);
      throw;
    }
    // Lowered before completed is raised. As reports read completed first and in_flight second, no
    // segment appears in both counts.
    state.in_flight.fetch_sub(1);
    if (failure) {
      record_segment_failure(state, job.cancel, std::move(*failure));
      return;
    }
    const std::size_t c2 = state.completed.fetch_add(1) + 1;
    const std::size_t f2 = state.in_flight.load();
    send_progress(job.progress, band_progress(total, segment_context(i, n, c2, f2, name),
                                              static_cast<double>(c2) / static_cast<double>(n) * kSegmentBand));
    // Checked after the finished segment has been counted, so a cancel keeps the worker from
    // taking another index.
    if (cancel_requested(job.cancel)) return;
  }
}

// An exception_ptr gives access to its exception only by rethrowing it. The pointer must not be
// null, which the caller checks.
std::string describe_exception(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

// The segment files in index order, or the phase's answer.
std::variant<std::vector<std::filesystem::path>, ExportRunResult> encode_video_segments(const SegmentJob& job) {
  const std::size_t n = job.request->job.ir.video_segments.size();
  // No more workers than segments, but at least one: with a limit of 4 and 2 segments, 2 start.
  // With no segments the single worker finds no index, the list of files stays empty, and the
  // stitch refuses it.
  const std::size_t workers =
      std::max<std::size_t>(1, std::min<std::uint64_t>(segment_encode_concurrency(), static_cast<std::uint64_t>(n)));
  SegmentEncodeState state(n);
  // One slot per worker, so each thread writes its own element without a lock; they are read after
  // the joins.
  std::vector<std::exception_ptr> faults(workers);
  std::vector<std::thread> threads;
  threads.reserve(workers);
  for (std::size_t w = 0; w < workers; ++w) {
    try {
      // The number w is captured by value because the loop goes on changing it while the thread
      // runs.
      threads.emplace_back([&, w] {
        try {
          run_segment_encode_worker(job, state);
        } catch (...) {
          // An exception leaving a thread's function would terminate the process, so it is kept
          // for the calling thread. Raising the flag stops the other workers.
          faults[w] = std::current_exception();
          job.cancel->store(true, std::memory_order_release);
        }
      });
    } catch (...) {
      // A worker that cannot start stops the others; they end within a poll.
      job.cancel->store(true, std::memory_order_release);
      // Destroying a thread that is still joinable also terminates the process, so those already
      // started are joined before the exception leaves.
      for (auto& t : threads) t.join();
      throw;
    }
  }
  // Every worker is joined (a stopped one ends within one poll), so none
  // outlives the state it shares.
  for (auto& t : threads) t.join();
  // Looked at before the flag: a worker that threw has raised the flag itself, and its fault would
  // otherwise be reported as a cancel.
  for (const auto& fault : faults) {
    if (fault) {
      return failed_result("Segment encode worker panicked: " + describe_exception(fault));
    }
  }
  {
    std::lock_guard lock(state.failure_mutex);
    const bool flag_up = cancel_requested(job.cancel);
    // A raised flag alone does not prove a cancel, since record_segment_failure raises it too. It
    // is one when no text, or only the cancel text, was recorded; a real failure recorded first is
    // reported even if a cancel follows.
    if (flag_up && (!state.first_failure || *state.first_failure == "Export cancelled.")) return cancelled_result();
    if (state.first_failure) return failed_result(*state.first_failure);
  }
  std::vector<std::filesystem::path> files;
  files.reserve(n);
  std::lock_guard lock(state.outputs_mutex);
  // In index order, not in the order of finishing, because the stitch pairs files[i] with
  // segments[i].
  for (std::size_t i = 0; i < n; ++i) {
    if (!state.outputs[i]) {
      return failed_result("Segment encode did not produce output for index " + std::to_string(i) + ".");
    }
    files.push_back(*state.outputs[i]);
  }
  return files;
}

// ---------------------------------------------------------------------------
// Stitch

struct StitchState {
  std::string ffmpeg;
  std::filesystem::path dir;
  // Written by the last pass only; the passes before it write chunk files in dir.
  std::filesystem::path stitched_path;
  CancelFlag cancel;
  ExportProgressCallback progress;
  const RunExportRequest* request = nullptr;
  OutputDimensions dims;
  std::uint64_t total_ms = 0;
  std::uint64_t pass_count = 1;
  // Finished ffmpeg runs over all passes, not just the current one; chunk_band sets it against
  // chunk_count to place the next run's progress.
  std::uint64_t chunks_completed = 0;
  std::uint64_t chunk_count = 1;
};

// Where the element at `index` starts on the joined timeline.
std::uint64_t chain_start_ms(const std::vector<VideoSegmentInput>& segments, std::size_t index, double fps) {
  double at = 0.0;
  for (std::size_t j = 0; j < index && j < segments.size(); ++j) {
    // Each element moves the timeline on by its slot less its overlap with the next. Slots of 4 s
    // and 3 s, with a 1 s transition after the first and a cut after the second, put index 1 at 3
    // s and index 2 at 6 s.
    at += slot_seconds(segments[j]) - transition_seconds(segments[j], fps);
  }
  // Rounded once at the end, so the rounding errors of single elements cannot add up.
  const double ms = round_half_away(at * 1000.0);
  return ms <= 0.0 ? 0 : static_cast<std::uint64_t>(ms);
}

// Gives each run of the stitch, over all passes, an equal part of the stitch band: with 3 chunks
// and 1 completed, the next runs from 0.85 to 0.90. A count of 0 yields the whole band instead of
// a division by zero.
ProgressBand chunk_band(const StitchState& s) {
  if (s.chunk_count == 0) return kStitchBand;
  const double span = kStitchBand.end - kStitchBand.start;
  const double count = static_cast<double>(s.chunk_count);
  return {static_cast<double>(s.chunks_completed) / count * span + kStitchBand.start,
          static_cast<double>(s.chunks_completed + 1) / count * span + kStitchBand.start};
}

// Runs one stitch command from a plan. The last three parameters set the final pass apart from the
// others: its encoder profile, its container, and whether the file is cut to the full timeline
// length.
StepOutcome run_video_filter_export(const StitchState& s, const FilterGraphPlan& plan,
                                    const std::filesystem::path& output, ProgressBand band,
                                    const ExportProgressContext& context, EncodeProfile profile,
                                    const std::string& container, bool whole_timeline) {
  if (!plan.video_label) return StepOutcome::failure("Video filter export requires a video label.");
  const auto& job = s.request->job;
  std::vector<std::string> args = {"-hide_banner", "-loglevel", "error", "-y"};
  args.insert(args.end(), plan.input_args.begin(), plan.input_args.end());
  // Kept in this scope so that a graph passed through a file lasts until the ffmpeg run below has
  // returned.
  std::optional<FilterGraphFile> graph_file;
  std::string graph_file_error;
  if (!append_filter_graph_args(args, plan.graph, graph_file, &graph_file_error)) {
    return StepOutcome::failure("Failed to write the filter graph for ffmpeg: " + graph_file_error);
  }
  args.insert(args.end(), {"-map", "[" + *plan.video_label + "]"});
  append_video_encoder_args(args, profile);
  append_output_frame_rate(args, s.dims.fps);
  args.push_back("-an");
  // The last pass is the whole timeline: it lasts exactly as long, like the
  // file of a single run.
  if (whole_timeline) args.insert(args.end(), {"-t", fixed6(static_cast<double>(s.total_ms) / 1000.0)});
  args.insert(args.end(), {"-f", container, "-progress", "pipe:1", "-nostats", output.string()});
  const std::string label = export_context_label(job.kind, job.ir.video_segments.size(), plan.graph.size());
  return run_ffmpeg_command(s.ffmpeg, args, output, s.progress, s.cancel, s.total_ms, label, context, band);
}

// Joins the files in order with at most m inputs per ffmpeg run. If all fit, one run writes the
// stitched file; otherwise groups of m become chunk files and the function calls itself on those.
// With m = 8 and 20 files, pass 0 makes chunks of 8, 8 and 4, and pass 1 joins the three. The list
// shrinks with each pass, which needs a limit of at least 2.
StepOutcome stitch_segment_videos(StitchState& s, const std::vector<std::filesystem::path>& files,
                                  const std::vector<VideoSegmentInput>& segments, std::uint64_t pass_index) {
  if (files.empty()) return StepOutcome::failure("Stitch requires at least one segment.");
  if (files.size() != segments.size())
    return StepOutcome::failure("Segment path count must match video segment count.");
  const std::uint64_t m = stitch_max_inputs();
  if (files.size() <= m) {
    auto plan = build_stitch_filtergraph(files, segments, s.dims);
    if (!plan) return StepOutcome::failure(plan.error());
    const ProgressBand band = chunk_band(s);
    ExportProgressContext context;
    context.phase = "stitch";
    if (pass_index == 0) {
      context.message = "Stitching clips…";
    } else {
      context.message = "Merging stitched batches…";
      // A closing merge is a pass of exactly one chunk. When a single pass does it all, the chunk
      // and pass fields stay unset.
      context.stitch_chunk_count = 1;
      context.stitch_chunks_completed = 0;
      context.stitch_pass_index = pass_index;
      context.stitch_pass_count = s.pass_count;
    }
    send_progress(s.progress, band_progress(s.total_ms, context, band.start));
    StepOutcome out = run_video_filter_export(s, plan.value(), s.stitched_path, band, context,
                                              EncodeProfile::FinalOutput, "mp4", true);
    if (out.kind == StepOutcome::Kind::Done) ++s.chunks_completed;
    return out;
  }

  // Rounded up, so a remainder gets a chunk of its own: 17 files with a limit of 8 give (17 + 7) /
  // 8 = 3 chunks, the last holding one file.
  const std::size_t k = static_cast<std::size_t>((files.size() + m - 1) / m);
  std::vector<std::filesystem::path> next_files;
  std::vector<VideoSegmentInput> next_segments;
  for (std::size_t c = 0; c < k; ++c) {
    if (cancel_requested(s.cancel)) return StepOutcome::cancelled();
    const std::size_t begin = c * m;
    const std::size_t end = std::min<std::size_t>(files.size(), begin + m);
    std::vector<std::filesystem::path> chunk_files(files.begin() + begin, files.begin() + end);
    std::vector<VideoSegmentInput> chunk_segs(segments.begin() + begin, segments.begin() + end);
    // The pass index in the name keeps a merge pass from overwriting the chunk files that it is
    // reading.
    const std::filesystem::path chunk_file = s.dir / stitch_chunk_file_name(pass_index, c);
    // The start of the chunk on the joined timeline becomes its lead; the first chunk starts at 0
    // and gets none.
    auto plan = build_stitch_filtergraph(chunk_files, chunk_segs, s.dims, chain_start_ms(segments, begin, s.dims.fps));
    if (!plan) return StepOutcome::failure(plan.error());
    const ProgressBand band = chunk_band(s);
    ExportProgressContext context;
    context.phase = "stitch";
    context.message = pass_index == 0
                          ? "Stitching batch " + std::to_string(c + 1) + " of " + std::to_string(k)
                          : "Merging stitched batches (" + std::to_string(c + 1) + " of " + std::to_string(k) + ")";
    context.stitch_chunk_count = k;
    context.stitch_chunks_completed = c;
    context.stitch_pass_index = pass_index;
    context.stitch_pass_count = s.pass_count;
    send_progress(s.progress, band_progress(s.total_ms, context, band.start));
    // A later pass encodes this chunk again, so it takes the lossless profile instead of the final
    // one. It holds only part of the timeline and is therefore not cut to the total length.
    StepOutcome out = run_video_filter_export(s, plan.value(), chunk_file, band, context,
                                              EncodeProfile::SegmentLossless, "matroska", false);
    if (out.kind != StepOutcome::Kind::Done) return out;
    ++s.chunks_completed;
    next_files.push_back(chunk_file);
    // The next pass sees the chunk as one segment, so files and segments stay equal in number and
    // order.
    next_segments.push_back(chunk_segment(chunk_segs, s.dims.fps));
  }
  return stitch_segment_videos(s, next_files, next_segments, pass_index + 1);
}

// ---------------------------------------------------------------------------
// Finalize

// The mux's inputs and graph: the stitched video is input 0, the sound
// files follow.
struct MuxPlan {
  std::vector<std::string> audio_args;
  std::string graph;
  std::string audio_label;
};

// Returns the plan, or the text of what stands in its way. It needs only the request and no
// encoded file, so run_segmented_export can call it first and keep the plan for the end.
std::variant<MuxPlan, std::string> plan_mux(const RunExportRequest& request) {
  const auto& ir = request.job.ir;
  if (ir.audio_segments.empty()) return std::string("Muxed export requires at least one audio segment.");
  if (ir.total_duration_ms == 0) return std::string("Export timeline duration must be greater than zero.");
  // The 1 is the index of the first sound input. It has to match the single "-i" that
  // finalize_muxed_export places ahead of these arguments.
  auto audio = build_audio_inputs(ir.audio_segments, request.assets, 1);
  if (!audio) return audio.error();
  std::vector<std::string> statements = audio->statements;
  // The chain is built on the same statement list, which is why the list is joined into one graph
  // only after this call.
  auto label = build_audio_chain(statements, audio->labels, ir.total_duration_ms, ir.master_gain);
  if (!label) return label.error();
  if (label->empty()) return std::string("Muxed segmented export requires an audio filter label.");
  return MuxPlan{audio->input_args, join_statements(statements), *label};
}

// The last step of both finalizers. The partial file is checked before it is moved, so a damaged
// one is removed and does not replace a file already at the output path.
ExportRunResult finish_in_place(const std::filesystem::path& partial, const RunExportRequest& request,
                                const CancelFlag& cancel) {
  if (auto damaged = finished_file_error(partial, finished_file_expectation(request))) {
    remove_partial_output(partial);
    return failed_result(*damaged);
  }
  std::string error;
  const std::filesystem::path output(request.job.output_path);
  switch (finalize_unless_cancelled(partial, output, cancel, &error)) {
    case FinalizeOutcome::Cancelled:
      return cancelled_result();
    case FinalizeOutcome::Failed:
      return failed_result(error);
    case FinalizeOutcome::InPlace:
      break;
  }
  // The duration reported is measured on the finished file, not taken from the request.
  return ExportRunResult::ok(request.job.output_path, probe_output_duration_ms(output));
}

ExportRunResult finalize_muxed_export(const std::string& ffmpeg, const std::filesystem::path& stitched,
                                      const RunExportRequest& request, const MuxPlan& plan,
                                      const std::filesystem::path& partial, const ExportProgressCallback& progress,
                                      const CancelFlag& cancel) {
  const std::uint64_t total = request.job.ir.total_duration_ms;
  std::vector<std::string> args = {"-hide_banner", "-loglevel", "error", "-y", "-i", stitched.string()};
  args.insert(args.end(), plan.audio_args.begin(), plan.audio_args.end());
  // The stitched video is copied as it is and only the sound is encoded. "+faststart" puts the mp4
  // index at the front, so playback can begin before the whole file is read, and "-t" limits the
  // output to the timeline's length.
  args.insert(args.end(), {"-filter_complex",
                           plan.graph,
                           "-map",
                           "0:v",
                           "-map",
                           "[" + plan.audio_label + "]",
                           "-c:v",
                           "copy",
                           "-c:a",
                           "aac",
                           "-movflags",
                           "+faststart",
                           "-t",
                           fixed6(static_cast<double>(total) / 1000.0),
                           "-f",
                           "mp4",
                           "-progress",
                           "pipe:1",
                           "-nostats",
                           media_path_argument(partial.string())});
  ExportProgressContext context;
  context.phase = "mux";
  context.message = "Muxing audio…";
  send_progress(progress, band_progress(total, context, kMuxBand.start));
  const std::string label =
      export_context_label(request.job.kind, request.job.ir.video_segments.size(), plan.graph.size());
  const StepOutcome out = run_ffmpeg_command(ffmpeg, args, partial, progress, cancel, total, label, context, kMuxBand);
  if (out.kind == StepOutcome::Kind::Cancelled) {
    remove_partial_output(partial);
    return cancelled_result();
  }
  if (out.kind == StepOutcome::Kind::Failed) {
    remove_partial_output(partial);
    return failed_result(out.message);
  }
  return finish_in_place(partial, request, cancel);
}

// Needs no ffmpeg run: the last stitch pass has already written an mp4 with the final profile, cut
// to the timeline's length.
ExportRunResult finalize_video_only_export(const std::filesystem::path& stitched, const std::filesystem::path& partial,
                                           const RunExportRequest& request, const ExportProgressCallback& progress,
                                           const CancelFlag& cancel) {
  // Checked before the copy, because copy_file cannot be interrupted once it has begun.
  if (cancel_requested(cancel)) {
    remove_partial_output(partial);
    return cancelled_result();
  }
  std::error_code ec;
  std::filesystem::copy_file(stitched, partial, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) {
    remove_partial_output(partial);
    return failed_result(export_context_label(request.job.kind, request.job.ir.video_segments.size(), 0) +
                         " Failed to copy stitched video to partial output: " + ec.message());
  }
  const std::uint64_t total = request.job.ir.total_duration_ms;
  ExportProgressContext context;
  context.phase = "encode";
  context.message = "Finalizing export…";
  // With no mux to fill the last band, progress goes from the end of the stitch straight to 100.
  send_progress(progress, build_export_progress(total, total, context, 100.0));
  return finish_in_place(partial, request, cancel);
}

}  // namespace

// Index 7 gives "segment-0007.mp4" or "segment-0007.mkv"; an index above 9999 simply takes more
// digits.
std::string segment_file_name(std::size_t index, bool h264_segments) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "segment-%04zu.%s", index, h264_segments ? "mp4" : "mkv");
  return buf;
}

// Pass 1 and chunk 2 give "stitch-pass-1-chunk-0002.mkv". The cast makes the argument match "%llu"
// whatever type std::uint64_t stands for.
std::string stitch_chunk_file_name(std::uint64_t pass_index, std::size_t chunk_index) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "stitch-pass-%llu-chunk-%04zu.mkv", static_cast<unsigned long long>(pass_index),
                chunk_index);
  return buf;
}

// Describes a joined chunk as one segment for the next pass. It starts at 0 and lasts as long as
// its slots less the overlaps between them: slots of 4 s and 3 s with a 1 s transition between
// give 0 to 6000 ms. The rest, above all the transition out, comes from the last clip, since that
// is what joins the chunk to the following one.
VideoSegmentInput chunk_segment(const std::vector<VideoSegmentInput>& chunk, double fps) {
  double length = 0.0;
  for (std::size_t i = 0; i < chunk.size(); ++i) {
    length += slot_seconds(chunk[i]);
    // Only overlaps inside the chunk are taken off; the last clip's own transition is applied when
    // the next pass joins the chunks.
    if (i > 0) length -= transition_seconds(chunk[i - 1], fps);
  }
  VideoSegmentInput seg;
  if (!chunk.empty()) seg = chunk.back();
  seg.clip_id = "chunk-after-" + (chunk.empty() ? std::string() : chunk.back().clip_id);
  seg.timeline_start_ms = 0;
  const double rounded = round_half_away(length * 1000.0);
  // At least 1 ms, so that even an empty chunk has an end after its start.
  seg.timeline_end_ms = rounded < 1.0 ? 1 : static_cast<std::uint64_t>(rounded);
  return seg;
}

// Brings the files to a common form and joins them through build_video_chain. The lead is the
// place of the first file on the whole timeline: 0 joins the files directly, any other value puts
// black in front for the join and trims it off again.
Fallible<FilterGraphPlan> build_stitch_filtergraph(const std::vector<std::filesystem::path>& files,
                                                   const std::vector<VideoSegmentInput>& segments,
                                                   const OutputDimensions& dims, std::uint64_t lead_ms) {
  if (files.empty()) return Fallible<FilterGraphPlan>::failure("Stitch filtergraph requires at least one segment.");
  if (files.size() != segments.size()) {
    return Fallible<FilterGraphPlan>::failure("Segment path count must match video segment count.");
  }
  FilterGraphPlan plan;
  std::vector<std::string> statements;
  std::vector<std::string> labels;
  const std::string size = std::to_string(dims.width) + ":" + std::to_string(dims.height);
  const std::string rate = fixed6(dims.fps);
  for (std::size_t i = 0; i < files.size(); ++i) {
    // No input "-r": forcing a rate on the input would retime the file and
    // pad it past its trim; the file already runs at the output rate.
    plan.input_args.insert(plan.input_args.end(), {"-i", lossy_utf8(files[i].string())});
    const std::string pad = "vnorm" + std::to_string(i);
    // Each file is cut to its slot and its timestamps restart at zero. Size, pixel format, pixel
    // aspect and rate are made equal because ffmpeg's joining filters, such as concat and xfade,
    // expect inputs that match.
    statements.push_back("[" + std::to_string(i) + ":v]trim=0:" + fixed6(slot_seconds(segments[i])) +
                         ",setpts=PTS-STARTPTS,scale=" + size +
                         ":flags=bicubic,format=yuv420p,setsar=1,setpts=PTS-STARTPTS,fps=" + rate + "[" + pad + "]");
    labels.push_back("[" + pad + "]");
  }
  if (lead_ms == 0) {
    auto video = build_video_chain(statements, segments, labels, dims.fps);
    if (!video) return Fallible<FilterGraphPlan>::failure(video.error());
    plan.graph = join_statements(statements);
    plan.video_label = *video;
    return plan;
  }
  // A batch that starts inside the timeline is joined behind a black lead of
  // its start's length and cut after it: every cut inside the batch then
  // falls on the frame it falls on when the whole timeline is joined at once.
  statements.push_back("color=c=black:s=" + std::to_string(dims.width) + "x" + std::to_string(dims.height) +
                       ":r=" + rate + ":d=" + fixed6(static_cast<double>(lead_ms) / 1000.0) +
                       ",format=yuv420p,setsar=1[vlead]");
  // The black lead enters the chain as an ordinary segment, and is given no transition out so that
  // the first clip follows it without an overlap. Its label has to come first, in step with the
  // segments.
  VideoSegmentInput lead;
  lead.clip_id = "lead";
  lead.timeline_end_ms = lead_ms;
  std::vector<VideoSegmentInput> chain_segments{lead};
  chain_segments.insert(chain_segments.end(), segments.begin(), segments.end());
  std::vector<std::string> chain_labels{"[vlead]"};
  chain_labels.insert(chain_labels.end(), labels.begin(), labels.end());
  auto video = build_video_chain(statements, chain_segments, chain_labels, dims.fps);
  if (!video) return Fallible<FilterGraphPlan>::failure(video.error());
  const double lead_frames = static_cast<double>(lead_ms) * dims.fps / 1000.0;
  // The first frame that starts at or after the end of the lead: 1020 ms at 25 fps is 25.5 frames,
  // so the batch begins at frame 26. The small subtraction keeps a product that lands a hair above
  // a whole number, such as 25, from being rounded up to 26.
  const auto first_frame = static_cast<std::uint64_t>(std::ceil(lead_frames - 1e-9));
  statements.push_back("[" + *video + "]trim=start_frame=" + std::to_string(first_frame) +
                       ",setpts=PTS-STARTPTS[vbatch]");
  plan.graph = join_statements(statements);
  plan.video_label = "vbatch";
  return plan;
}

// Runs one ffmpeg command to its end and turns the outcome into a step result. The output is
// removed when a started run is cancelled, cannot be waited for or exits with an error, so a
// half-written file does not stay behind.
StepOutcome run_ffmpeg_command(const std::string& ffmpeg, const std::vector<std::string>& args,
                               const std::filesystem::path& output, const ExportProgressCallback& progress,
                               const CancelFlag& cancel, std::uint64_t total_ms, const std::string& label,
                               const ExportProgressContext& context, ProgressBand band) {
  auto on_out_time = [&](std::uint64_t ms) {
    const double share = total_ms == 0 ? 0.0 : static_cast<double>(ms) / static_cast<double>(total_ms);
    // Maps the run's position on the timeline into its band: halfway through the mux, 0.95 + 0.05
    // * 0.5 gives 97.5 percent. An empty total counts as no progress instead of dividing by zero.
    const double percent = std::clamp((band.start + (band.end - band.start) * share) * 100.0, 0.0, 100.0);
    send_progress(progress, build_export_progress(ms, total_ms, context, percent));
  };
  const FfmpegRunOutcome run = run_ffmpeg_watched(ffmpeg, args, kEncoderPollInterval, cancel, on_out_time);
  switch (run.kind) {
    // No process ran, so there is no output of its own to remove.
    case FfmpegRunOutcome::Kind::SpawnFailed:
      return StepOutcome::failure(label + " Failed to spawn ffmpeg: " + run.system_error);
    case FfmpegRunOutcome::Kind::Cancelled:
      remove_partial_output(output);
      return StepOutcome::cancelled();
    case FfmpegRunOutcome::Kind::WaitFailed:
      remove_partial_output(output);
      return StepOutcome::failure(label + " Failed while waiting for ffmpeg: " + run.system_error + ". " +
                                  format_ffmpeg_failure_with_context(run.error_output, std::nullopt, label));
    case FfmpegRunOutcome::Kind::Finished:
      break;
  }
  if (!run.status.success()) {
    remove_partial_output(output);
    return StepOutcome::failure(format_ffmpeg_failure_with_context(run.error_output, run.exit_code(), label));
  }
  return StepOutcome::done();
}

// Refuses what the request alone shows to be impossible before it touches the disk, then encodes,
// stitches and finalizes. Each phase has to finish before the next starts, because it reads the
// files that the last one wrote.
ExportRunResult run_segmented_export(const ExportProgressCallback& progress, const RunExportRequest& request,
                                     const CancelFlag& cancel) {
  const auto& job = request.job;
  auto dims = resolve_dimensions(job);
  if (!dims) return ExportRunResult::error(ExportErrorCode::InvalidInput, dims.error());
  if (job.kind != "muxed" && job.kind != "video_only") {
    return ExportRunResult::error(ExportErrorCode::UnsupportedJob,
                                  "Segmented export does not support job kind '" + job.kind + "'.");
  }
  if (job.ir.total_duration_ms == 0) {
    return ExportRunResult::error(ExportErrorCode::InvalidInput, "Export timeline duration must be greater than zero.");
  }
  // What the mux would refuse is refused now, before minutes of encoding.
  std::optional<MuxPlan> mux;
  if (job.kind == "muxed") {
    auto planned = plan_mux(request);
    if (auto* error = std::get_if<std::string>(&planned)) {
      return ExportRunResult::error(ExportErrorCode::InvalidInput, *error);
    }
    mux = std::get<MuxPlan>(std::move(planned));
  }

  const std::filesystem::path output(job.output_path);
  // The finalizers write to this path, so the output path changes only when a checked file is
  // moved there. A leftover from an earlier run is removed before the work starts.
  const std::filesystem::path partial = partial_output_path_for(job.output_path);
  if (auto error = create_output_parent(output)) return ExportRunResult::error(ExportErrorCode::InvalidInput, *error);
  remove_partial_output(partial);

  std::string dir_error;
  // Held until the function returns, since the finalizers still read the stitched file inside this
  // directory.
  auto dir = TempSegmentDir::create(job.output_path, &dir_error);
  if (!dir) return ExportRunResult::error(ExportErrorCode::InvalidInput, dir_error);

  const std::string ffmpeg = resolve_media_binary("ffmpeg", kFfmpegPathVariable);
  const std::size_t n = job.ir.video_segments.size();
  const std::uint64_t total = job.ir.total_duration_ms;
  {
    ExportProgressContext context;
    context.phase = "encode_segments";
    context.segment_count = n;
    context.segments_completed = 0;
    context.segments_in_flight = 0;
    context.message = "Encoding " + std::to_string(n) + " clips…";
    send_progress(progress, build_export_progress(0, total, context, 0.0));
  }

  SegmentJob segment_job{ffmpeg, &request, dir->path(), *dims, export_context_label(job.kind, n, 0), progress, cancel};
  auto phase = encode_video_segments(segment_job);
  if (auto* answer = std::get_if<ExportRunResult>(&phase)) {
    remove_partial_output(partial);
    return *answer;
  }
  const auto& files = std::get<std::vector<std::filesystem::path>>(phase);

  // These counts have to agree with the passes that stitch_segment_videos really makes: chunk_band
  // divides by the chunk count, and too low a count would push progress past the stitch band.
  const StitchPlanCounts counts = stitch_plan_counts(files.size());
  StitchState stitch{ffmpeg,
                     dir->path(),
                     dir->path() / kStitchedFileName,
                     cancel,
                     progress,
                     &request,
                     *dims,
                     total,
                     counts.pass_count,
                     0,
                     counts.chunk_count};
  const StepOutcome stitched = stitch_segment_videos(stitch, files, job.ir.video_segments, 0);
  if (stitched.kind != StepOutcome::Kind::Done) {
    remove_partial_output(partial);
    // A step can fail in its own words because a cancel interrupted it, so a raised flag outweighs
    // the step's message.
    if (stitched.kind == StepOutcome::Kind::Cancelled || cancel_requested(cancel)) return cancelled_result();
    return failed_result(stitched.message);
  }

  // The plan is set exactly when the job is "muxed", so its presence picks the finalizer.
  ExportRunResult result =
      mux ? finalize_muxed_export(ffmpeg, stitch.stitched_path, request, *mux, partial, progress, cancel)
          : finalize_video_only_export(stitch.stitched_path, partial, request, progress, cancel);
  // Only a failure is turned into a cancel. A success stands even if the flag was raised after the
  // file had reached its place.
  if (!result.is_ok() && cancel_requested(cancel)) return cancelled_result();
  return result;
}

}  // namespace tessavolta
