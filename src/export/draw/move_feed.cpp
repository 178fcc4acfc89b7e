#include "export/draw/move_feed.h"

#include <fcntl.h>
#include <pthread.h>
#include <csignal>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include "export/draw/frame_blend.h"
#include "export/draw/frame_queue.h"
#include "export/graph/decimal_text.h"
#include "process/utf8.h"

namespace tessavolta {
namespace {

// How often a feed looks for its reader before the encoder has opened the
// pipe.
constexpr std::chrono::milliseconds kReaderPoll{2};
constexpr int kPipeBytes = 1 << 20;
// How many frames before its first one a clip's run is started: its start
// (the file opened, the decoder ready, a seek) took a quarter of a second,
// which the feed would otherwise wait out with its encoder idle.
constexpr std::uint64_t kClipRunLead = 30;

std::string system_text(int error_number) { return std::strerror(error_number); }

// Opens the pipe for writing once the reader has it open; -1 when `stop`
// comes first or the pipe cannot be opened (then `error` says why).
int open_for_writing(const std::filesystem::path& pipe, const std::atomic<bool>& stop, std::string* error) {
  for (;;) {
    const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      // Blocking writes from here on: the encoder sets the pace.
      const int flags = ::fcntl(fd, F_GETFL);
      if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
      // A frame is megabytes; the default 64 KiB pipe would take a pair of
      // system calls for every slice of it. A smaller grant is fine.
      ::fcntl(fd, F_SETPIPE_SZ, kPipeBytes);
      return fd;
    }
    if (errno != ENXIO) {
      *error = "Failed to open the frame pipe " + lossy_utf8(pipe.string()) + ": " + system_text(errno);
      return -1;
    }
    if (stop.load(std::memory_order_acquire)) return -1;
    std::this_thread::sleep_for(kReaderPoll);
  }
}

enum class Written { All, ReaderGone, Failed };

Written write_all(int fd, const std::uint8_t* data, std::size_t size, std::string* error) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EPIPE) return Written::ReaderGone;
      *error = "Failed to write frames for ffmpeg: " + system_text(errno);
      return Written::Failed;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return Written::All;
}

// The scaled picture, bordered; the file's bytes are not kept beside it.
std::optional<MovePicture> read_picture(const MoveLayer& layer) {
  std::ifstream in(layer.picture, std::ios::binary);
  if (!in) return std::nullopt;
  Yuv420 picture;
  picture.width = layer.plan.work_w;
  picture.height = layer.plan.work_h;
  picture.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (picture.data.size() != Yuv420::bytes(picture.width, picture.height)) return std::nullopt;
  return prepare_move_picture(picture);
}

// A write to a pipe whose reader has gone raises SIGPIPE in the writing
// thread; blocked here, it only makes the write fail with EPIPE. The
// pending signal is taken off again before the thread goes on.
class SigpipeBlocked {
 public:
  SigpipeBlocked() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set_, &previous_);
  }
  ~SigpipeBlocked() {
    const timespec none{0, 0};
    while (sigtimedwait(&set_, nullptr, &none) == SIGPIPE) {
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  SigpipeBlocked(const SigpipeBlocked&) = delete;
  SigpipeBlocked& operator=(const SigpipeBlocked&) = delete;

 private:
  sigset_t set_;
  sigset_t previous_;
};

}  // namespace

std::uint64_t MoveFeed::frames() const {
  std::uint64_t end = 0;
  for (const MoveLayer& layer : layers) end = std::max(end, layer.at + layer.plan.frames.count);
  return end;
}

MoveLayer make_move_layer(const MovePlan& plan, const VideoSegmentInput& segment, const ExportAssetInput& asset,
                          const std::filesystem::path& dir, const std::string& picture_stem) {
  MoveLayer layer;
  layer.plan = plan;
  layer.picture = dir / (picture_stem + "-picture.yuv");
  layer.source = asset.path;
  // A photo larger than its picture on the canvas is decoded reduced: no
  // full-size copy of a 100-megapixel scan is made to be scaled down.
  layer.reduction = move_picture_reduction(plan, asset);
  // One thread for the scale: its filter threads each set up the whole
  // scale's coefficients again, which cost more than the one picture's
  // scale itself (220 processor-ms a 12-megapixel photo on 16 threads, 105
  // on one, the same bytes). Pictures are made beside each other anyway.
  layer.picture_command.run_options = {"-filter_threads", "1"};
  if (layer.reduction > 0) {
    layer.picture_command.inputs.insert(layer.picture_command.inputs.end(),
                                        {"-lowres", std::to_string(layer.reduction)});
  }
  append_visual_asset_input_args(layer.picture_command.inputs, asset);
  layer.picture_command.outputs.push_back(
      {{"-vf", move_picture_filter(plan, segment, asset), "-frames:v", "1", "-f", "rawvideo"}, layer.picture.string()});
  return layer;
}

std::filesystem::path move_feed_pipe(const std::filesystem::path& dir, const std::string& pipe_stem) {
  return dir / (pipe_stem + "-frames.pipe");
}

void append_move_feed_input(std::vector<std::string>& args, const MoveFeed& feed, double fps) {
  // A frame is megabytes: a reader thread that queues a few frames ahead
  // is enough, where its default queue would hold eight per input.
  args.insert(args.end(), {"-thread_queue_size", "2", "-f", "rawvideo", "-pixel_format", "yuv420p", "-video_size",
                           std::to_string(feed.width()) + "x" + std::to_string(feed.height()), "-framerate",
                           fixed6(fps), "-i", feed.pipe.string()});
}

std::string move_feed_statement(std::size_t input_index, const std::string& label, double fps) {
  return "[" + std::to_string(input_index) + ":v]format=yuv420p,setsar=1,setpts=PTS-STARTPTS[" + label + "raw];[" +
         label + "raw]fps=" + fixed6(fps) + "[" + label + "]";
}

MoveLayer make_clip_layer(const VideoSegmentInput& segment, const ExportAssetInput& asset, const OutputDimensions& dims,
                          const SegmentFrames& frames, const std::filesystem::path& pipe) {
  MoveLayer layer;
  layer.plan.canvas_w = dims.width;
  layer.plan.canvas_h = dims.height;
  layer.plan.frames = frames;
  layer.source = asset.path;
  layer.clip = make_clip_run(segment, asset, dims, frames, pipe);
  return layer;
}

namespace {

// What each layer of a feed is drawn from: its prepared picture, or the
// reader of its clip's run, started shortly before the layer's first frame
// (kClipRunLead; a run started with the feed would wait, its pipe full, for
// all the frames before its own) and finished at its last.
struct LayerSource {
  std::optional<MovePicture> picture;
  std::unique_ptr<ClipReader> clip;
  std::uint64_t read = 0;
};

struct FeedScratch {
  Yuv420 other;
  MoveScratch move;
  RowTeam* team = nullptr;
};

// Makes the pipe of the layer's clip and starts its run; the failure when
// it cannot.
std::optional<StepOutcome> start_clip(const MoveLayer& layer, LayerSource& source, const FeedRuns& runs) {
  source.clip = std::make_unique<ClipReader>(*layer.clip);
  return source.clip->start(runs.run_clip);
}

// Frame i of the layer into `frame`; a cancel when `stop` came first.
std::optional<StepOutcome> draw_layer(const MoveLayer& layer, LayerSource& source, std::uint64_t i, Yuv420& frame,
                                      FeedScratch& scratch, const std::atomic<bool>& stop, const FeedRuns& runs) {
  if (!layer.clip) {
    if (!source.picture) {
      if (runs.make_picture) {
        if (auto failure = runs.make_picture(layer)) return failure;
      }
      auto prepared = read_picture(layer);
      if (!prepared) {
        return StepOutcome::failure(internal_failure(
            runs.label + " The scaled picture is missing or incomplete: " + lossy_utf8(layer.picture.string())));
      }
      source.picture.emplace(std::move(*prepared));
    }
    render_move_frame(*source.picture, layer.plan, i, frame, scratch.move, scratch.team);
    // Its last frame: the picture is not needed again by this feed.
    if (i + 1 == layer.plan.frames.count) source.picture.reset();
    return std::nullopt;
  }
  if (!source.clip) {
    if (auto failure = start_clip(layer, source, runs)) return failure;
  }
  const ClipReader::Read r = source.clip->next(frame, stop);
  if (r == ClipReader::Read::Stopped) return StepOutcome::cancelled();
  if (r == ClipReader::Read::Frame) ++source.read;
  if (r == ClipReader::Read::End || source.read == layer.plan.frames.count) {
    auto failure = source.clip->finish(source.read, stop);
    source.clip.reset();
    if (failure) return failure;
    if (r == ClipReader::Read::End) return StepOutcome::cancelled();
  }
  return std::nullopt;
}

// Starts the run of the next clip layer that begins within the lead of
// frame `f`, so that its first frame is waiting when the feed comes to it;
// only the next one, so that at most one run waits ahead.
std::optional<StepOutcome> start_next_clip(const MoveFeed& feed, std::vector<LayerSource>& sources, std::uint64_t f,
                                           const FeedRuns& runs) {
  for (std::size_t k = 0; k < feed.layers.size() && k < sources.size(); ++k) {
    const MoveLayer& layer = feed.layers[k];
    if (!layer.clip || layer.at <= f) continue;
    if (layer.at > f + kClipRunLead || sources[k].clip) return std::nullopt;
    return start_clip(layer, sources[k], runs);
  }
  return std::nullopt;
}

// Frame `f` of the feed into `frame`.
std::optional<StepOutcome> draw_feed_frame(const MoveFeed& feed, std::vector<LayerSource>& sources, std::uint64_t f,
                                           Yuv420& frame, FeedScratch& scratch, const std::atomic<bool>& stop,
                                           const FeedRuns& runs) {
  bool drawn = false;
  for (std::size_t k = 0; k < feed.layers.size() && k < sources.size(); ++k) {
    const MoveLayer& layer = feed.layers[k];
    if (f < layer.at || f >= layer.at + layer.plan.frames.count) continue;
    const std::uint64_t i = f - layer.at;
    if (!drawn) {
      if (auto failure = draw_layer(layer, sources[k], i, frame, scratch, stop, runs)) return failure;
      drawn = true;
      continue;
    }
    // Every clip is laid over what the clips before it made, as the blends
    // of the graph join them. The blend counts the clip's own frames: a
    // feed that starts inside it goes on where the one before stopped.
    if (auto failure = draw_layer(layer, sources[k], i, scratch.other, scratch, stop, runs)) return failure;
    blend_frames(frame, scratch.other, layer.kind, layer.plan.frames.first + i, layer.blend_in, scratch.team);
  }
  return std::nullopt;
}

}  // namespace

std::optional<StepOutcome> write_move_feed(const MoveFeed& feed, const std::atomic<bool>& stop, const FeedRuns& runs) {
  SigpipeBlocked sigpipe;
  const auto feed_failure = [&](const std::string& text) {
    return StepOutcome::failure(internal_failure(runs.label + " " + text));
  };
  std::string error;
  const int fd = open_for_writing(feed.pipe, stop, &error);
  if (fd < 0) return error.empty() ? std::nullopt : std::optional(feed_failure(error));
  std::optional<StepOutcome> failure;
  std::vector<LayerSource> sources(feed.layers.size());
  FrameQueue queue(frame_queue_slots(feed.width(), feed.height()));
  Written written = Written::All;
  std::string write_error;
  // Started with SIGPIPE blocked here, the writer keeps it blocked too.
  std::thread writer([&] {
    while (auto frame = queue.next()) {
      written = write_all(fd, frame->data.data(), frame->data.size(), &write_error);
      if (written != Written::All) {
        queue.abandon();
        return;
      }
      queue.recycle(std::move(*frame));
    }
  });
  {
    RowTeam team(row_helpers_for(feed.width(), feed.height()));
    FeedScratch scratch;
    scratch.team = &team;
    const std::uint64_t frames = feed.frames();
    for (std::uint64_t f = 0; f < frames && !failure; ++f) {
      failure = start_next_clip(feed, sources, f, runs);
      if (failure) break;
      auto frame = queue.free_frame(stop);
      if (!frame) break;
      failure = draw_feed_frame(feed, sources, f, *frame, scratch, stop, runs);
      if (!failure) queue.push(std::move(*frame));
    }
  }
  // A failed feed's frames are not written: the encoder ends at once.
  if (failure) queue.abandon();
  queue.close();
  writer.join();
  if (!failure && written == Written::Failed) failure = feed_failure(write_error);
  // The encoder sees the end of its input at once; the clips' runs still
  // going are stopped and reaped as their readers go.
  ::close(fd);
  sources.clear();
  if (failure && failure->is_cancel()) return std::nullopt;
  return failure;
}

}  // namespace tessavolta
