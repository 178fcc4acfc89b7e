#include "export/draw/clip_feed.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "export/output_guard.h"
#include "export/timeline/frames.h"
#include "process/utf8.h"

namespace tessavolta {
namespace {

// How long a wait for a frame goes before it looks again at the feed's stop
// and at the run's end.
constexpr int kFramePollMs = 50;
constexpr int kPipeBytes = 1 << 20;
// The run decodes beside the encoders: a few threads are its share, more
// for a clip larger than 1920×1080, whose decode on two threads (a
// 3840×2160 clip at about 150 frames a second) was slower than the encoder
// it feeds; on four it kept ahead.
std::string decode_threads(const ExportAssetInput& asset) {
  const std::uint64_t pixels = static_cast<std::uint64_t>(asset.width.value_or(0)) * asset.height.value_or(0);
  return pixels > 1920ull * 1080ull ? "4" : "2";
}

}  // namespace

bool fed_as_clip(const ExportAssetInput& asset) { return asset.kind == "video"; }

ClipRun make_clip_run(const VideoSegmentInput& segment, const ExportAssetInput& asset, const OutputDimensions& dims,
                      const SegmentFrames& frames, const std::filesystem::path& pipe) {
  ClipRun run;
  run.pipe = pipe;
  run.source = asset.path;
  run.frames = frames.count;
  run.width = dims.width;
  run.height = dims.height;
  FfmpegCommand& c = run.command;
  c.run_options = {"-filter_threads", "1"};
  c.inputs = {"-threads", decode_threads(asset)};
  append_visual_asset_input_args(c.inputs, asset);
  c.graph = build_video_segment_filter(0, {"clip"}, segment, asset, slot_seconds(segment), frame_target(dims, frames));
  c.graph_folder = pipe.parent_path();
  // The statement's frames as they are: no frame dropped or repeated on
  // the way out, no sound.
  c.outputs.push_back({{"-map", pad_ref("clip"), "-an", "-sn", "-dn", "-fps_mode", "passthrough", "-frames:v",
                        std::to_string(frames.count), "-pix_fmt", "yuv420p", "-f", "rawvideo"},
                       pipe.string()});
  c.progress = true;
  return run;
}

ClipReader::~ClipReader() {
  stop_run_->store(true, std::memory_order_release);
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0) ::close(fd_);
  if (made_) remove_partial_output(run_.pipe);
}

std::optional<StepOutcome> ClipReader::start(const ClipRunner& runner) {
  const auto failed = [&](const char* what) {
    return StepOutcome::failure(internal_failure(std::string("Failed to ") + what + " the clip's frame pipe " +
                                                 lossy_utf8(run_.pipe.string()) + ": " + std::strerror(errno)));
  };
  if (::mkfifo(run_.pipe.c_str(), 0600) != 0) return failed("make");
  made_ = true;
  // Opened without waiting for the writer: the run's own open then finds a
  // reader at once, and a run that never opens its output (a file it cannot
  // read) is seen by its end.
  fd_ = ::open(run_.pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) return failed("open");
  ::fcntl(fd_, F_SETPIPE_SZ, kPipeBytes);
  thread_ = std::thread([this, runner] {
    try {
      outcome_ = runner(run_.command, run_.pipe, stop_run_);
    } catch (const std::exception& e) {
      outcome_ = StepOutcome::failure(internal_failure(std::string("The clip's run failed: ") + e.what()));
    }
    ended_.store(true, std::memory_order_release);
  });
  return std::nullopt;
}

ClipReader::Read ClipReader::fill(std::uint8_t* data, std::size_t size, const std::atomic<bool>& stop) {
  std::size_t got = 0;
  while (got < size) {
    if (stop.load(std::memory_order_acquire)) return Read::Stopped;
    pollfd p{fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, kFramePollMs);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return Read::End;
    }
    // The end of a run that never opened the pipe is seen by the run's
    // thread only; what a run wrote before it ended is still read.
    const bool run_over = ready == 0 && ended_.load(std::memory_order_acquire);
    if (ready == 0 && !run_over) continue;
    const ssize_t n = ::read(fd_, data + got, size - got);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR) && !run_over) continue;
    return Read::End;
  }
  return Read::Frame;
}

ClipReader::Read ClipReader::next(Yuv420& frame, const std::atomic<bool>& stop) {
  frame.width = run_.width;
  frame.height = run_.height;
  frame.data.resize(Yuv420::bytes(run_.width, run_.height));
  return fill(frame.data.data(), frame.data.size(), stop);
}

std::optional<StepOutcome> ClipReader::finish(std::uint64_t read, const std::atomic<bool>& stop) {
  std::vector<std::uint8_t> rest(kPipeBytes);
  for (;;) {
    const Read r = fill(rest.data(), rest.size(), stop);
    if (r == Read::Stopped) return std::nullopt;
    if (r == Read::End) break;
  }
  if (thread_.joinable()) thread_.join();
  if (!outcome_.ok() && !outcome_.is_cancel()) return outcome_;
  if (read < run_.frames) {
    return StepOutcome::failure(internal_failure("The clip's run gave " + std::to_string(read) + " of " +
                                                 std::to_string(run_.frames) + " frames: " + lossy_utf8(run_.source)));
  }
  return std::nullopt;
}

}  // namespace tessavolta
