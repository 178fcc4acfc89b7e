#pragma once
// The export's timing rules, written once: how long a visual clip's slot
// is, how much it overlaps the next clip, and on which output frames each
// clip lies. Every graph (the single pass, the pieces, the segment files and
// their stitch) places clips by these frames, so that all ways of encoding
// a timeline give the same frame on the same index.

#include <cstdint>
#include <string>
#include <vector>

#include "export/request/request.h"

namespace tessavolta {

// The slot's length: end minus start, 0 when the end is not after the start.
std::uint64_t slot_length_ms(const VideoSegmentInput& segment);
double slot_seconds(const VideoSegmentInput& segment);

// The overlap of a clip with the next one, in seconds: 0 for no transition,
// a cut or a zero length; otherwise its length, at most the clip's length
// less one frame.
double transition_seconds(const VideoSegmentInput& segment, double fps);

// The cross-fade kind of a clip's outgoing transition: "wipeleft" for a
// wipe, "fade" for every other kind.
std::string transition_kind(const VideoSegmentInput& segment);

// The first frame shown at or after `seconds`: frame k shows the instant
// k / fps.
std::uint64_t frame_at_or_after(double seconds, double fps);

// Every frame that starts before the end of a timeline of `total_ms`.
std::uint64_t timeline_frame_count(std::uint64_t total_ms, double fps);

// Where one clip lies on the output: frames [first, end), and the number of
// its last frames that are blended with the next clip.
struct ClipFrames {
  std::uint64_t first = 0;
  std::uint64_t end = 0;
  std::uint64_t overlap_next = 0;
  std::string kind;  // the blend with the next clip ("fade", "wipeleft")
  std::uint64_t count() const { return end - first; }
};

// Clips follow one another as the chain joins them: each starts where the
// previous one ends less their overlap. Every clip has at least one frame,
// and an overlap never takes a whole clip: a blend keeps at least one frame
// of each side to itself.
std::vector<ClipFrames> clip_frames(const std::vector<VideoSegmentInput>& segments, double fps);

}  // namespace tessavolta
