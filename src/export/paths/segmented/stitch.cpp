// The stitch of the lossless path: segment files joined in passes of at
// most SLIDESHOW_STITCH_MAX_INPUTS inputs, with the same blends on the same
// frames as a single run; intermediate batches lossless, the last pass with
// the finished file's encoder.

#include <cstdio>
#include <span>

#include "export/graph/decimal_text.h"
#include "export/paths/long_job.h"
#include "export/paths/segmented/segment_export.h"
#include "export/timeline/join.h"
#include "export/tool/encode.h"
#include "process/utf8.h"

namespace tessavolta {

namespace {

// The slice of kStitchBand that belongs to the ffmpeg run about to start. The band is cut into
// chunk_count equal slices and chunks_completed picks one, so with 4 runs planned and 1 done the
// result reaches from a quarter to half of the band. It must therefore be read before the run's
// success raises the counter. A count of zero gives the whole band instead of a division by zero.
ProgressBand chunk_band(const StitchState& s) {
  if (s.chunk_count == 0) return kStitchBand;
  const double span = kStitchBand.end - kStitchBand.start;
  const auto count = static_cast<double>(s.chunk_count);
  return {static_cast<double>(s.chunks_completed) / count * span + kStitchBand.start,
          static_cast<double>(s.chunks_completed + 1) / count * span + kStitchBand.start};
}

// Runs ffmpeg once over a joined graph, for an intermediate batch as well as for the last pass;
// profile, container and whole_timeline are what set the two apart. Only the picture is mapped and
// sound is switched off, since the segments are joined as video alone.
StepOutcome run_video_filter_export(const StitchState& s, const FilterGraphPlan& plan,
                                    const std::filesystem::path& output, ProgressBand band,
                                    const ExportProgressContext& context, EncodeProfile profile,
                                    const std::string& container, bool whole_timeline) {
  if (!plan.video_label) return StepOutcome::failure("Video filter export requires a video label.");
  const auto& job = s.request->job;
  FfmpegCommand command;
  command.inputs = plan.input_args;
  command.graph = plan.graph;
  command.graph_folder = s.dir;
  std::vector<std::string> options = {"-map", pad_ref(*plan.video_label)};
  append_video_encoder_args(options, profile);
  append_output_frame_rate(options, s.dims.fps);
  // The graph's frames are already exact and on the output's time base;
  // the muxer must neither drop nor repeat one at the end.
  options.insert(options.end(), {"-fps_mode", "passthrough", "-an"});
  // The last pass is the whole timeline: it lasts exactly as long, like the
  // file of a single run.
  if (whole_timeline) options.insert(options.end(), {"-t", fixed6(static_cast<double>(s.total_ms) / 1000.0)});
  options.insert(options.end(), {"-f", container});
  command.outputs.push_back({std::move(options), output.string()});
  command.progress = true;
  const std::string label = export_context_label(job.kind, job.ir.video_segments.size(), plan.graph.size());
  return run_ffmpeg_command({s.ffmpeg, s.progress, s.cancel, s.total_ms, label},
                            {std::move(command), output, context, band});
}

}  // namespace

std::uint64_t stitch_max_inputs() {
  constexpr std::uint64_t kDefault = 32;
  const std::uint64_t value = read_count_variable("SLIDESHOW_STITCH_MAX_INPUTS").value_or(kDefault);
  // A fan-in below 2 would never reduce the number of files.
  return std::max<std::uint64_t>(value, 2);
}

// Replays the batching of stitch_segment_videos on counts alone, so its rounding up must stay the
// same as there or the progress slices no longer add up. The initial 1 and 1 stand for the last
// pass. With a limit of 32, 2000 files make 63 batches, then 2, then the last run: 3 passes and 1
// + 63 + 2 = 66 runs.
StitchPlanCounts stitch_plan_counts(std::uint64_t segment_files) {
  StitchPlanCounts counts;
  std::uint64_t k = segment_files;
  for (;;) {
    const std::uint64_t m = stitch_max_inputs();
    if (k <= m) break;
    k = (k + m - 1) / m;
    ++counts.pass_count;
    counts.chunk_count += k;
  }
  return counts;
}

std::vector<StitchInput> stitch_inputs(const std::vector<std::filesystem::path>& files,
                                       const std::vector<VideoSegmentInput>& segments, double fps) {
  const std::vector<ClipFrames> frames = clip_frames(segments, fps);
  std::vector<StitchInput> out;
  // Files and clips are paired by position, and the shorter list ends the pairing. The last clip
  // gets an empty edge because no file follows it to blend with.
  for (std::size_t i = 0; i < files.size() && i < frames.size(); ++i) {
    out.push_back({files[i], frames[i].count(),
                   i + 1 < frames.size() ? JoinEdge{frames[i].overlap_next, frames[i].kind} : JoinEdge{}});
  }
  return out;
}

Fallible<FilterGraphPlan> build_stitch_filtergraph(const std::vector<StitchInput>& inputs,
                                                   const OutputDimensions& dims) {
  if (inputs.empty()) return Fallible<FilterGraphPlan>::failure("Stitch filtergraph requires at least one segment.");
  FilterGraphPlan plan;
  std::vector<std::string> statements;
  std::vector<JoinItem> items;
  std::vector<JoinEdge> edges;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    // The files hold exact frame counts at the output rate: their frames are
    // numbered anew rather than resampled, so none can be dropped or doubled
    // by timestamps rounded in the container.
    plan.input_args.insert(plan.input_args.end(), {"-i", lossy_utf8(inputs[i].path.string())});
    const std::string pad = "vnorm" + std::to_string(i);
    // A second file of 90 frames starts its statement as "[1:v]trim=end_frame=90", which keeps
    // frames 0 to 89, and ends it in the pad vnorm1. Pixel format and sample aspect ratio are set
    // alike on each input because the filters that join streams need them to agree.
    statements.push_back("[" + std::to_string(i) + ":v]trim=end_frame=" + std::to_string(inputs[i].frames) + "," +
                         frame_numbered(dims.fps) + ",format=yuv420p,setsar=1[" + pad + "]");
    items.push_back({pad, inputs[i].frames});
    // An edge lies between two neighbours, so there is one fewer than there are files; the last
    // input's own edge is left for a later pass.
    if (i + 1 < inputs.size()) edges.push_back(inputs[i].next);
  }
  plan.video_label = join_timeline(statements, items, edges, dims.fps, "vx");
  plan.graph = join_statements(statements);
  return plan;
}

// Recursive: inputs that fit the limit are joined straight into s.stitched_path, while a longer
// list is first cut into batches whose files become the inputs of the next pass. The limit is at
// least 2, so each pass leaves fewer files and the recursion ends. Any failed or cancelled run
// ends the whole stitch at once.
StepOutcome stitch_segment_videos(StitchState& s, const std::vector<StitchInput>& inputs, std::uint64_t pass_index) {
  if (inputs.empty()) return StepOutcome::failure("Stitch requires at least one segment.");
  const std::uint64_t m = stitch_max_inputs();
  if (inputs.size() <= m) {
    auto plan = build_stitch_filtergraph(inputs, s.dims);
    if (!plan) return StepOutcome::failure(plan.error());
    const ProgressBand band = chunk_band(s);
    ExportProgressContext context;
    context.phase = "stitch";
    // Pass 0 here means that all segment files fit into one run, so there are no batches to report
    // and those fields stay unset.
    if (pass_index == 0) {
      context.message = "Stitching clips…";
    } else {
      context.message = "Merging stitched batches…";
      context.stitch_chunk_count = 1;
      context.stitch_chunks_completed = 0;
      context.stitch_pass_index = pass_index;
      context.stitch_pass_count = s.pass_count;
    }
    send_progress(s.progress, band_progress(s.total_ms, context, band.start));
    StepOutcome out = run_video_filter_export(s, plan.value(), s.stitched_path, band, context,
                                              EncodeProfile::FinalOutput, "mp4", true);
    if (out.ok()) ++s.chunks_completed;
    return out;
  }

  // Rounded up, so that a remainder gets its own batch: 70 files at a limit of 32 make batches of
  // 32, 32 and 6. A last batch may hold a single file, which goes through the same graph as the
  // others.
  const auto k = static_cast<std::size_t>((inputs.size() + m - 1) / m);
  std::vector<StitchInput> next;
  for (std::size_t c = 0; c < k; ++c) {
    if (cancel_requested(s.cancel)) return StepOutcome::cancelled();
    const std::size_t begin = c * m;
    const std::size_t end = std::min<std::size_t>(inputs.size(), begin + m);
    const std::span<const StitchInput> part = std::span(inputs).subspan(begin, end - begin);
    std::vector<StitchInput> chunk(part.begin(), part.end());
    // The pass index in the name keeps the batches of this pass apart from those of the pass
    // before, which are being read as inputs.
    const std::filesystem::path chunk_file = s.dir / stitch_chunk_file_name(pass_index, c);
    auto plan = build_stitch_filtergraph(chunk, s.dims);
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
    // A batch covers just part of the timeline, so it is not held to the total length. It is
    // encoded losslessly because the next pass decodes and encodes it again.
    StepOutcome out = run_video_filter_export(s, plan.value(), chunk_file, band, context,
                                              EncodeProfile::SegmentLossless, "matroska", false);
    if (!out.ok()) return out;
    ++s.chunks_completed;
    // The batch keeps the blends with its neighbours for the next pass: its
    // first and last shared frames are still unblended.
    std::uint64_t frames = 0;
    // Frames shared by two neighbours appear once in the joined file, so each overlap inside the
    // batch is taken off once. Files of 100, 90 and 80 frames with overlaps of 10 and 15 give 100
    // + 80 + 65 = 245. The next pass trims the batch file to this count.
    for (std::size_t i = 0; i < chunk.size(); ++i) frames += chunk[i].frames - (i > 0 ? chunk[i - 1].next.frames : 0);
    next.push_back({chunk_file, frames, chunk.back().next});
  }
  return stitch_segment_videos(s, next, pass_index + 1);
}

std::string stitch_chunk_file_name(std::uint64_t pass_index, std::size_t chunk_index) {
  char buf[64];
  // Pass 1, chunk 3 gives "stitch-pass-1-chunk-0003.mkv"; the padding is a minimum, so larger
  // indexes simply grow. Even two 20-digit numbers make 63 characters, which just fits the buffer
  // with its terminator.
  std::snprintf(buf, sizeof buf, "stitch-pass-%llu-chunk-%04zu.mkv", static_cast<unsigned long long>(pass_index),
                chunk_index);
  return buf;
}

// Adds up the slots and takes off each transition between two segments of the chunk: two slots of
// 5 s with a 1 s transition last 9 s, giving 0 to 9000 ms. The last segment's transition is not
// taken off, as it leads out of the chunk.
VideoSegmentInput chunk_segment(const std::vector<VideoSegmentInput>& chunk, double fps) {
  double length = 0.0;
  for (std::size_t i = 0; i < chunk.size(); ++i) {
    length += slot_seconds(chunk[i]);
    if (i > 0) length -= transition_seconds(chunk[i - 1], fps);
  }
  VideoSegmentInput seg;
  if (!chunk.empty()) seg = chunk.back();
  seg.clip_id = "chunk-after-" + (chunk.empty() ? std::string() : chunk.back().clip_id);
  seg.timeline_start_ms = 0;
  const double rounded = round_half_away(length * 1000.0);
  // The length is at least 1 ms, so even an empty chunk yields a segment that ends after it
  // starts.
  seg.timeline_end_ms = rounded < 1.0 ? 1 : static_cast<std::uint64_t>(rounded);
  return seg;
}

}  // namespace tessavolta
