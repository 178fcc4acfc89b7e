#include "export/timeline/frames.h"

#include <algorithm>
#include <cmath>

namespace tessavolta {

namespace {

// Times are sums of millisecond quotients; a frame boundary that they miss
// by this little is the boundary.
constexpr double kFrameSlack = 1e-6;

}  // namespace

std::uint64_t slot_length_ms(const VideoSegmentInput& segment) {
  return segment.timeline_end_ms > segment.timeline_start_ms ? segment.timeline_end_ms - segment.timeline_start_ms : 0;
}

double slot_seconds(const VideoSegmentInput& segment) { return static_cast<double>(slot_length_ms(segment)) / 1000.0; }

double transition_seconds(const VideoSegmentInput& segment, double fps) {
  const auto& tr = segment.transition_out;
  if (!tr || tr->type == "cut" || tr->duration_ms == 0) return 0.0;
  const double frame = 1.0 / std::max(fps, 0.000001);
  return std::min(static_cast<double>(tr->duration_ms) / 1000.0, std::max(slot_seconds(segment) - frame, 0.0));
}

std::string transition_kind(const VideoSegmentInput& segment) {
  return segment.transition_out && segment.transition_out->type == "wipe" ? "wipeleft" : "fade";
}

std::uint64_t frame_at_or_after(double seconds, double fps) {
  const double frames = std::ceil(seconds * fps - kFrameSlack);
  return frames > 0.0 ? static_cast<std::uint64_t>(frames) : 0;
}

std::uint64_t timeline_frame_count(std::uint64_t total_ms, double fps) {
  return frame_at_or_after(static_cast<double>(total_ms) / 1000.0, fps);
}

std::vector<ClipFrames> clip_frames(const std::vector<VideoSegmentInput>& segments, double fps) {
  std::vector<ClipFrames> out(segments.size());
  double at = 0.0;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    ClipFrames& c = out[i];
    c.first = i == 0 ? 0 : std::max(frame_at_or_after(at, fps), out[i - 1].first + 1);
    c.end = std::max(frame_at_or_after(at + slot_seconds(segments[i]), fps), c.first + 1);
    c.kind = transition_kind(segments[i]);
    at += slot_seconds(segments[i]) - (i + 1 < segments.size() ? transition_seconds(segments[i], fps) : 0.0);
  }
  // A clip's end follows from where the next one starts and how many frames
  // they share; the shared frames leave each side at least one of its own.
  for (std::size_t i = 0; i + 1 < out.size(); ++i) {
    ClipFrames& c = out[i];
    const ClipFrames& next = out[i + 1];
    std::uint64_t overlap = c.end > next.first ? c.end - next.first : 0;
    overlap = std::min(overlap, std::max<std::uint64_t>(next.end - next.first, 1) - 1);
    c.overlap_next = overlap;
    c.end = next.first + overlap;
  }
  return out;
}

}  // namespace tessavolta
