#pragma once
// A video clip's frames for a feed: one lean ffmpeg run for each part of the
// clip a piece shows. The run frames exactly the part's frames with the
// clip's own statement (the one its graph would hold) and writes them raw,
// 4:2:0 at the canvas size, into a named pipe that the feed reads frame by
// frame and blends with its neighbours like any other layer.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "export/draw/move_render.h"
#include "export/graph/filtergraph.h"
#include "export/tool/ffmpeg_command.h"
#include "export/tool/tool_run.h"

namespace tessavolta {

// One part's run: its command, the pipe it writes, the clip's file (which a
// failure names) and how many frames it gives.
struct ClipRun {
  FfmpegCommand command;
  std::filesystem::path pipe;
  std::string source;
  std::uint64_t frames = 0;
  std::uint32_t width = 2;
  std::uint32_t height = 2;
};

// Whether a clip's frames can come from a run of its own: a video file.
// Every blend between clips is drawn by the feed (frame_blend.h).
bool fed_as_clip(const ExportAssetInput& asset);

// The run of `frames` of the clip on the canvas of `dims`, writing into
// `pipe`.
ClipRun make_clip_run(const VideoSegmentInput& segment, const ExportAssetInput& asset, const OutputDimensions& dims,
                      const SegmentFrames& frames, const std::filesystem::path& pipe);

// How a feed runs a clip's ffmpeg: a watched run with a time limit, killed
// when `stop` is raised, always reaped; its outcome.
using ClipRunner = std::function<StepOutcome(const FfmpegCommand& command, const std::filesystem::path& output,
                                             const CancelFlag& stop)>;

// The frames of one run, read in order. The pipe is made and its reading
// end opened before the run starts, so the run's open never waits; every
// wait for a frame looks at the feed's stop and at the run's end, so
// neither side can hold the other when one dies. Dropping the reader stops
// the run if it goes on, reaps it and removes the pipe.
class ClipReader {
 public:
  explicit ClipReader(ClipRun run) : run_(std::move(run)) {}
  ~ClipReader();
  ClipReader(const ClipReader&) = delete;
  ClipReader& operator=(const ClipReader&) = delete;

  // Makes the pipe and starts the run; the failure when it cannot.
  std::optional<StepOutcome> start(const ClipRunner& runner);

  enum class Read { Frame, End, Stopped };
  // The next frame into `frame`; End when the run gives no more, Stopped
  // when `stop` came first.
  Read next(Yuv420& frame, const std::atomic<bool>& stop);

  // Once the frames are read or ended early: what is left in the pipe
  // dropped, the run's end waited for. Its failure, or one for frames that
  // ended before `read` reached the part's count; nothing when all is well,
  // or when `stop` came first.
  std::optional<StepOutcome> finish(std::uint64_t read, const std::atomic<bool>& stop);

 private:
  Read fill(std::uint8_t* data, std::size_t size, const std::atomic<bool>& stop);

  ClipRun run_;
  bool made_ = false;
  int fd_ = -1;
  CancelFlag stop_run_ = std::make_shared<std::atomic<bool>>(false);
  std::atomic<bool> ended_{false};
  StepOutcome outcome_;
  std::thread thread_;
};

}  // namespace tessavolta
