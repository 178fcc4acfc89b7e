/*
 * Splits a film's frames into consecutive pieces, then tells which frames of each clip a piece
 * needs. plan_pieces walks the clips in order and cuts only inside a clip, past the frames it
 * shares with the one before. piece_clips takes one such piece with the same clip list, since
 * pieces refer to clips by index.
 */
#include "export/piece_plan.h"

#include <algorithm>

namespace tessavolta {

std::vector<Piece> plan_pieces(const std::vector<ClipFrames>& clips, std::uint64_t min_frames,
                               std::uint64_t end_frame) {
  std::vector<Piece> pieces;
  if (clips.empty()) return pieces;
  // Kept at 1 or more, so an end frame of 0 still gives one non-empty piece.
  const std::uint64_t end = std::max<std::uint64_t>(std::min(clips.back().end, end_frame), 1);
  std::uint64_t start = 0;
  std::size_t start_clip = 0;
  for (std::size_t i = 1; i < clips.size(); ++i) {
    const std::uint64_t lead = clips[i - 1].overlap_next;
    const std::uint64_t trail = i + 1 < clips.size() ? clips[i].overlap_next : 0;
    // A clip shorter than its two overlaps together has no cut point outside both.
    if (clips[i].count() < lead + trail) continue;
    // With first 90 and a lead of 10 the cut is at 100.
    const std::uint64_t cut = clips[i].first + lead;
    if (cut >= end) break;
    // The break above keeps end - cut from wrapping below zero.
    if (cut - start < min_frames || end - cut < min_frames) continue;
    pieces.push_back({start, cut, start_clip, i});
    start = cut;
    start_clip = i;
  }
  pieces.push_back({start, end, start_clip, clips.size() - 1});
  // A piece ends where its last clip's frames stop counting: a cut at the
  // very start of a clip leaves that clip wholly to the next piece.
  for (Piece& p : pieces) {
    while (p.last_clip > p.first_clip && clips[p.last_clip].first >= p.end) --p.last_clip;
  }
  return pieces;
}

std::vector<PieceClip> piece_clips(const Piece& piece, const std::vector<ClipFrames>& clips) {
  std::vector<PieceClip> out;
  for (std::size_t i = piece.first_clip; i <= piece.last_clip && i < clips.size(); ++i) {
    const std::uint64_t from = std::max(clips[i].first, piece.first);
    const std::uint64_t to = std::min(clips[i].end, piece.end);
    if (to <= from) continue;
    // The offset counts from the clip's own first frame: a clip at 90..200 in a piece at 100..200
    // gives offset 10, count 100.
    out.push_back({i, {from - clips[i].first, to - from}});
  }
  return out;
}

}  // namespace tessavolta
