#pragma once
// Clips fed to an encoder run as raw frames through a named pipe in the
// job's folder: each photo is first decoded and scaled once by its own
// short ffmpeg run, each video clip's frames come from a run of its own
// (clip_feed.h), then a thread of this process draws every frame of the
// moves (move_render.h), with the blends between the clips (frame_blend.h),
// a few frames ahead of the encoder that reads them (frame_queue.h).

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "export/draw/clip_feed.h"
#include "export/draw/move_render.h"
#include "export/tool/ffmpeg_command.h"

namespace tessavolta {

// One clip of a feed: its move, the picture it is drawn from, and where its
// frames lie among the feed's. A video clip's layer draws no picture: its
// frames are those of its `clip` run, and its plan only holds the canvas
// and the clip's frames that the feed shows.
struct MoveLayer {
  MovePlan plan;                  // plan.frames: the clip's frames that the feed shows
  FfmpegCommand picture_command;  // the ffmpeg run that writes `picture`
  std::filesystem::path picture;  // the scaled picture, raw 4:2:0
  std::uint64_t at = 0;           // the feed's frame that shows plan.frames.first
  std::uint64_t blend_in = 0;     // the clip's first frames, blended into from the layer before
  std::string kind = "fade";      // that blend ("fade", "wipeleft")
  std::string source;             // the photo `picture` is made from
  int reduction = 0;              // its decode, at 1/2^reduction of its size
  std::optional<ClipRun> clip;    // a video clip's run, in place of the picture
};

// A feed's layers follow one another; each overlaps the one before only on
// its `blend_in` frames (a clip shorter than its two blends overlaps two).
// A feed may start or end inside a blend: the first layer then is the one
// blended from, drawn from the blend's frame where the feed starts.
struct MoveFeed {
  std::vector<MoveLayer> layers;
  std::filesystem::path pipe;  // the frames, read by the encoder run
  std::uint64_t frames() const;
  std::uint32_t width() const { return layers.empty() ? 2 : layers.front().plan.canvas_w; }
  std::uint32_t height() const { return layers.empty() ? 2 : layers.front().plan.canvas_h; }
};

// One clip's layer; `picture_stem` names its picture in `dir` (the pieces
// of one clip share it).
MoveLayer make_move_layer(const MovePlan& plan, const VideoSegmentInput& segment, const ExportAssetInput& asset,
                          const std::filesystem::path& dir, const std::string& picture_stem);

// The path of a feed's pipe named `pipe_stem` in `dir`.
std::filesystem::path move_feed_pipe(const std::filesystem::path& dir, const std::string& pipe_stem);

// The encoder run's input options that read the feed's frames.
void append_move_feed_input(std::vector<std::string>& args, const MoveFeed& feed, double fps);

// The feed's statement: its frames as the segment's pad, like any other
// segment statement.
std::string move_feed_statement(std::size_t input_index, const std::string& label, double fps);

// The layer of a video clip's `frames`, read from its run writing into
// `pipe`.
MoveLayer make_clip_layer(const VideoSegmentInput& segment, const ExportAssetInput& asset, const OutputDimensions& dims,
                          const SegmentFrames& frames, const std::filesystem::path& pipe);

// What a feed's runs share: how a clip's run is run, and the label its own
// failures' details start with.
struct FeedRuns {
  ClipRunner run_clip;
  std::string label;
  // Makes a still layer's picture unless it is made (it waits for a run
  // already making it); its failure. The feed asks for each picture when
  // its layer's first frame comes, so that the encoder starts at once and
  // a feed holds only the pictures of the layers on screen.
  std::function<std::optional<StepOutcome>(const MoveLayer& layer)> make_picture;
};

// Writes every frame of the feed into its pipe. Ends when all are written,
// when the reader goes away (the run ended or was killed; its outcome tells)
// or when `stop` is raised. A failure of the feed itself (a picture, a
// clip's run) is the outcome returned; the reader then sees the pipe end
// early.
std::optional<StepOutcome> write_move_feed(const MoveFeed& feed, const std::atomic<bool>& stop, const FeedRuns& runs);

}  // namespace tessavolta
