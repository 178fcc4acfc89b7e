#include "export/paths/pieces/piece_export.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "export/draw/move_feed.h"
#include "export/graph/decimal_text.h"
#include "export/paths/long_job.h"
#include "export/paths/pieces/piece_encoders.h"
#include "export/paths/pieces/piece_plan.h"
#include "export/tool/encode.h"
#include "media/media_binary.h"
#include "process/utf8.h"

namespace tessavolta {

namespace {

// A piece is worth its own encoder start only when it lasts a second.
std::uint64_t min_piece_frames(double fps) { return std::max<std::uint64_t>(frame_at_or_after(1.0, fps), 1); }

// Where the pieces may only be cut between clips (a job with clips of the
// graph) or one encoder runs alone. Two pieces or more for every encoder,
// encoded longest first: the last
// ones to finish then leave the others idle for a short while only, and
// each piece is long beside what an encoder start and drain costs (its
// lookahead fills and its threads wait, about as long as a few dozen
// frames take: measured at 1080p60, pieces of three seconds made the
// encode 10-15 % slower than pieces of ten). Not shorter than three
// seconds, so that encoder starts stay few. One encoder
// alone has nobody to wait for: its pieces are cut only to bound what one
// run holds, every twenty seconds, since each start and drain leaves most
// of its threads idle for a while.
std::uint64_t longest_piece_frames(std::uint64_t frames, double fps, std::size_t in_flight) {
  if (in_flight <= 1) return 20 * min_piece_frames(fps);
  return std::max<std::uint64_t>(3 * min_piece_frames(fps), frames / (2 * in_flight));
}

// Every encoder start costs as much as encoding a few frames: short clips
// share a piece until it is two thirds of the longest.
std::uint64_t shortest_piece_frames(std::uint64_t longest, double fps) {
  return std::max(min_piece_frames(fps), 2 * longest / 3);
}

// Whether a piece made only of such clips is drawn here, blends included:
// stills are drawn by this process, video clips come from a run of their
// own each.
bool drawn_or_fed(const VideoSegmentInput& segment, const ExportAssetInput& asset, const OutputDimensions& dims) {
  return drawn_here(segment, asset, dims.width, dims.height) || fed_as_clip(asset);
}

// Which clips this process draws, blends included: the pieces may cut
// between them anywhere.
std::vector<bool> drawn_clips(const RunExportRequest& request, const OutputDimensions& dims) {
  const auto& segments = request.job.ir.video_segments;
  std::vector<bool> drawn(segments.size(), false);
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const ExportAssetInput* asset = find_asset(request.assets, segments[i].asset_id);
    drawn[i] = asset && drawn_or_fed(segments[i], *asset, dims);
  }
  return drawn;
}

// Whether a clip of the job is a video fed by a run of its own: its feeds
// then hold that run beside their encoders.
bool feeds_video_clips(const RunExportRequest& request) {
  const auto& segments = request.job.ir.video_segments;
  return std::any_of(segments.begin(), segments.end(), [&](const VideoSegmentInput& segment) {
    const ExportAssetInput* asset = find_asset(request.assets, segment.asset_id);
    return asset && fed_as_clip(*asset);
  });
}

// A job's pieces, and the encoders that share them: as many as fit, and
// never more than there are pieces, so that a job of fewer pieces gives
// each encoder more threads.
struct JobPieces {
  std::vector<Piece> pieces;
  PieceEncoders encoders;
  bool all_drawn = false;  // every clip drawn here: one piece is worth the path too
};

JobPieces job_pieces(const RunExportRequest& request, const OutputDimensions& dims) {
  const std::vector<ClipFrames> clips = clip_frames(request.job.ir.video_segments, dims.fps);
  const std::uint64_t frames = timeline_frame_count(request.job.ir.total_duration_ms, dims.fps);
  const std::vector<bool> drawn = drawn_clips(request, dims);
  const bool fed_clips = feeds_video_clips(request);
  JobPieces job;
  job.encoders = piece_encoders(dims, SIZE_MAX, fed_clips);
  job.all_drawn = !drawn.empty() && std::all_of(drawn.begin(), drawn.end(), [](bool d) { return d; });
  if (job.all_drawn && job.encoders.at_once > 1) {
    job.pieces = plan_drawn_pieces(clips, frames, job.encoders.at_once, 3 * min_piece_frames(dims.fps),
                                   min_piece_frames(dims.fps));
  } else {
    const std::uint64_t longest = longest_piece_frames(frames, dims.fps, job.encoders.at_once);
    job.pieces = plan_pieces(clips, shortest_piece_frames(longest, dims.fps), frames, longest, drawn);
  }
  if (job.pieces.size() < job.encoders.at_once) job.encoders = piece_encoders(dims, job.pieces.size(), fed_clips);
  return job;
}

constexpr const char* kMixedAudioFileName = "mixed-audio.m4a";
constexpr const char* kPieceListFileName = "pieces.ffconcat";

std::string piece_file_stem(std::size_t index) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "piece-%04zu", index);
  return buf;
}

std::string clip_file_stem(std::size_t clip) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "clip-%04zu", clip);
  return buf;
}

std::string piece_file_name(std::size_t index, const char* ext) { return piece_file_stem(index) + "." + ext; }

// Each clip's move, with the picture every piece of the clip shares: scaled
// to the largest size the clip takes anywhere.
MoveLayer clip_layer(const VideoSegmentInput& visual, const ExportAssetInput& asset, const OutputDimensions& dims,
                     const std::vector<ClipFrames>& clips, const PieceClip& part, const std::filesystem::path& dir) {
  MovePlan plan =
      plan_move(visual, asset, dims.width, dims.height, dims.fps, slot_seconds(visual), {0, clips[part.clip].count()});
  plan.frames = part.frames;
  return make_move_layer(plan, visual, asset, dir, clip_file_stem(part.clip));
}

EncodeTask piece_task(const RunExportRequest& request, const OutputDimensions& dims, unsigned threads,
                      const std::vector<ClipFrames>& clips, const Piece& piece, std::size_t index,
                      const std::filesystem::path& dir) {
  const auto& visuals = request.job.ir.video_segments;
  EncodeTask task;
  task.output = dir / piece_file_name(index, "mp4");
  // Read back as soon as it is made: the finished file then only counts
  // the packets the join copied from it.
  task.read_back = video_piece_expectation(piece.end - piece.first, dims.fps);
  task.length_ms = task.read_back->duration_ms;
  FfmpegCommand& command = task.command;
  command.run_options = {"-filter_threads", "1"};
  command.graph_folder = dir;
  const std::vector<PieceClip> parts = piece_clips(piece, clips);
  std::vector<const ExportAssetInput*> assets;
  for (const PieceClip& part : parts) {
    const VideoSegmentInput& visual = visuals[part.clip];
    const ExportAssetInput* asset = find_asset(request.assets, visual.asset_id);
    if (!asset) {
      task.error = "Asset not found for id '" + visual.asset_id + "'";
      return task;
    }
    assets.push_back(asset);
  }
  if (!assets.empty()) task.name = display_name(assets.front()->path);
  // Every frame of the piece, blends included, is drawn here, from the
  // stills' pictures and the clips' own runs: the encoder run only encodes.
  MoveFeed feed;
  feed.pipe = move_feed_pipe(dir, piece_file_stem(index));
  for (std::size_t j = 0; j < parts.size(); ++j) {
    const VideoSegmentInput& visual = visuals[parts[j].clip];
    MoveLayer layer = fed_as_clip(*assets[j])
                          ? make_clip_layer(visual, *assets[j], dims, parts[j].frames,
                                            move_feed_pipe(dir, piece_file_stem(index) + "-clip-" + std::to_string(j)))
                          : clip_layer(visual, *assets[j], dims, clips, parts[j], dir);
    layer.at = clips[parts[j].clip].first + parts[j].frames.first - piece.first;
    if (j > 0) {
      layer.blend_in = clips[parts[j - 1].clip].overlap_next;
      layer.kind = clips[parts[j - 1].clip].kind;
    }
    feed.layers.push_back(std::move(layer));
  }
  task.feeds.push_back(std::move(feed));
  append_move_feed_input(command.inputs, task.feeds.back(), dims.fps);
  const std::string pad = "vseg0";
  const std::vector<std::string> statements{move_feed_statement(0, pad, dims.fps)};
  command.graph = join_statements(statements);
  std::vector<std::string> options = {"-map", pad_ref(pad)};
  append_video_encoder_args(options, EncodeProfile::FinalOutput);
  // The pieces and their encoders' threads share the processors.
  append_final_encoder_threads(options, threads, dims.height);
  append_output_frame_rate(options, dims.fps);
  options.insert(options.end(), {"-frames:v", std::to_string(piece.end - piece.first), "-an", "-f", "mp4"});
  command.outputs.push_back({std::move(options), task.output.string()});
  command.progress = true;
  return task;
}

// The sound of a muxed job, mixed and encoded once, beside the pieces.
EncodeTask audio_task(const RunExportRequest& request, const MuxPlan& mix, const std::filesystem::path& dir) {
  EncodeTask task;
  task.name = "Mixing audio…";
  task.counts = false;
  task.length_ms = request.job.ir.total_duration_ms;
  task.output = dir / kMixedAudioFileName;
  task.command.inputs = mix.audio_args;
  task.command.graph = mix.graph;
  task.command.graph_folder = dir;
  task.command.outputs.push_back(
      {{"-map", pad_ref(mix.audio_label), "-c:a", "aac", "-t",
        fixed6(static_cast<double>(request.job.ir.total_duration_ms) / 1000.0), "-vn", "-f", "mp4"},
       task.output.string()});
  task.command.progress = true;
  return task;
}

std::string concat_list(const std::vector<std::filesystem::path>& files) {
  std::string text = "ffconcat version 1.0\n";
  for (const auto& f : files) {
    std::string quoted;
    for (char c : f.string()) {
      if (c == '\'') {
        quoted += "'\\''";
      } else {
        quoted += c;
      }
    }
    text += "file '" + quoted + "'\n";
  }
  return text;
}

}  // namespace

bool piece_export_applies(const RunExportRequest& request) {
  const auto& job = request.job;
  if (job.kind != "muxed" && job.kind != "video_only") return false;
  auto dims = resolve_dimensions(job);
  if (!dims) return false;
  // A job of one piece whose frames this process draws is still encoded
  // here, the single pass would make them in a filter graph; unless it is
  // so short that the path's own steps (the sound apart, the join, the mux)
  // cost more than that.
  const JobPieces pieces = job_pieces(request, *dims);
  if (pieces.pieces.size() > 1) return true;
  return pieces.all_drawn && pieces.pieces.size() == 1 &&
         pieces.pieces.front().end - pieces.pieces.front().first >= 3 * min_piece_frames(dims->fps);
}

ExportRunResult run_piece_export(const ExportProgressCallback& progress, const RunExportRequest& request,
                                 const ExportSessionClaim& claim) {
  const auto& job = request.job;
  const CancelFlag& cancel = claim.cancel_flag();
  const std::uint64_t total = job.ir.total_duration_ms;
  LongJobPath path;
  path.folder_prefix = kPieceFolderPrefix;
  path.first_audio_input = 0;
  path.encodes = [&](const LongJobStart& start) {
    const OutputDimensions& dims = start.dims;
    const std::vector<ClipFrames> clips = clip_frames(job.ir.video_segments, dims.fps);
    const JobPieces planned = job_pieces(request, dims);
    const PieceEncoders& encoders = planned.encoders;
    const std::vector<Piece>& pieces = planned.pieces;
    LongJobEncodes encodes;
    encodes.count = pieces.size();
    encodes.max_workers = encoders.at_once;
    // The sound goes first, so that it runs from the start beside the pieces.
    if (start.mux) encodes.tasks.push_back(audio_task(request, *start.mux, start.dir.path()));
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      encodes.tasks.push_back(piece_task(request, dims, encoders.threads, clips, pieces[i], i, start.dir.path()));
    }
    return encodes;
  };
  path.join = [&](const LongJobStart& start,
                  std::vector<std::filesystem::path> files) -> std::variant<JoinedVideo, ExportRunResult> {
    std::optional<std::filesystem::path> audio;
    if (start.mux) {
      audio = files.front();
      files.erase(files.begin());
    }
    const std::string label = export_context_label(job.kind, job.ir.video_segments.size(), 0);
    // The pieces share every encoder setting, so they join by copy.
    const std::filesystem::path list = start.dir.path() / kPieceListFileName;
    {
      std::ofstream out(list, std::ios::binary);
      out << concat_list(files);
      if (!out.flush()) {
        return failed_result(label + " Failed to write the list of pieces: " + lossy_utf8(list.string()));
      }
    }
    const std::filesystem::path stitched = start.dir.path() / kStitchedFileName;
    ExportProgressContext context;
    context.phase = "stitch";
    context.message = "Stitching clips…";
    send_progress(progress, band_progress(total, context, kStitchBand.start));
    FfmpegCommand join;
    join.inputs = {"-f", "concat", "-safe", "0", "-i", list.string()};
    join.outputs.push_back({{"-map", "0:v", "-c", "copy", "-an", "-f", "mp4"}, stitched.string()});
    join.progress = true;
    const StepOutcome joined =
        run_ffmpeg_command({start.ffmpeg, progress, cancel, total, label}, {join, stitched, context, kStitchBand});
    if (!joined.ok()) return join_failure(joined, cancel);
    // The sound is already encoded: the mux copies it.
    // Every piece was read back as it was made.
    if (audio) return JoinedVideo{stitched, MuxPlan{{"-i", audio->string()}, "", "1:a"}, false};
    return JoinedVideo{stitched, std::nullopt, false};
  };
  return run_long_job(path, progress, request, claim);
}

}  // namespace tessavolta
