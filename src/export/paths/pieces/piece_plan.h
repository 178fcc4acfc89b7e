#pragma once
// Where the timeline is cut into pieces that are encoded side by side with
// the finished file's encoder settings and then joined by stream copy. A
// cut may only fall where one clip is alone on screen, so that no blend is
// split between two pieces.

#include <cstdint>
#include <vector>

#include "export/graph/filtergraph.h"
#include "export/timeline/frames.h"

namespace tessavolta {

// Output frames [first, end) and the clips that have frames in them.
struct Piece {
  std::uint64_t first = 0;
  std::uint64_t end = 0;
  std::size_t first_clip = 0;
  std::size_t last_clip = 0;  // inclusive
};

// Cuts at the first frame after each clip's blend with the previous one,
// when that frame is the clip's own (a clip too short to hold both of its
// blends apart takes no cut); pieces shorter than `min_frames` are merged
// into the next one. A piece longer than `max_frames` (0: no limit) is cut
// again inside the stretch where its first clip is alone, into parts of
// about equal length, none shorter than `min_frames`: more pieces than
// encoders keep every encoder busy to the end. A piece whose clips are all
// `drawn` (one flag per clip; this process draws their frames, blends
// included, at any frame) is cut again anywhere, blends included.
// Nothing is planned past `end_frame`, the timeline's end.
std::vector<Piece> plan_pieces(const std::vector<ClipFrames>& clips, std::uint64_t min_frames, std::uint64_t end_frame,
                               std::uint64_t max_frames = 0, const std::vector<bool>& drawn = {});

// The pieces of a job whose clips are all drawn here, cut at any frame for
// `encoders` encoders side by side: one piece each, or where each piece of
// it would still last `round_frames`, two rounds, the first of three fifths
// of every encoder's share and the second of the rest, so that no encoder
// is left with a piece of its own at the end while the others are idle,
// and the first round's files are read back while the second encodes.
// Pieces never shorter than `min_frames`: fewer of them then.
std::vector<Piece> plan_drawn_pieces(const std::vector<ClipFrames>& clips, std::uint64_t end_frame,
                                     std::size_t encoders, std::uint64_t round_frames, std::uint64_t min_frames);

// A piece's clips with the frames of each that fall in it, and the blends
// between them (all of them inside the piece).
struct PieceClip {
  std::size_t clip = 0;
  SegmentFrames frames;
};
std::vector<PieceClip> piece_clips(const Piece& piece, const std::vector<ClipFrames>& clips);

}  // namespace tessavolta
