#include "export/paths/pieces/piece_plan.h"

#include <algorithm>

namespace tessavolta {

namespace {

// The clips with frames in [first, end): they follow one another, each
// starting and ending later than the one before.
Piece piece_of(const std::vector<ClipFrames>& clips, std::uint64_t first, std::uint64_t end) {
  Piece p;
  p.first = first;
  p.end = end;
  p.first_clip = 0;
  while (p.first_clip + 1 < clips.size() && clips[p.first_clip].end <= p.first) ++p.first_clip;
  p.last_clip = p.first_clip;
  while (p.last_clip + 1 < clips.size() && clips[p.last_clip + 1].first < p.end) ++p.last_clip;
  return p;
}

bool all_drawn(const Piece& p, const std::vector<bool>& drawn) {
  for (std::size_t i = p.first_clip; i <= p.last_clip; ++i) {
    if (i >= drawn.size() || !drawn[i]) return false;
  }
  return true;
}

}  // namespace

std::vector<Piece> plan_pieces(const std::vector<ClipFrames>& clips, std::uint64_t min_frames, std::uint64_t end_frame,
                               std::uint64_t max_frames, const std::vector<bool>& drawn) {
  std::vector<Piece> pieces;
  if (clips.empty()) return pieces;
  const std::uint64_t end = std::max<std::uint64_t>(std::min(clips.back().end, end_frame), 1);
  // Each cut with the clip that is alone on screen right after it, up to
  // where that clip's blend into the next one starts.
  struct Cut {
    std::uint64_t at;
    std::uint64_t alone_until;
  };
  std::vector<Cut> cuts{{0, clips.size() > 1 ? clips[0].end - clips[0].overlap_next : end}};
  for (std::size_t i = 1; i < clips.size(); ++i) {
    const std::uint64_t lead = clips[i - 1].overlap_next;
    const std::uint64_t trail = i + 1 < clips.size() ? clips[i].overlap_next : 0;
    if (clips[i].count() < lead + trail) continue;
    const std::uint64_t cut = clips[i].first + lead;
    if (cut >= end) break;
    if (cut - cuts.back().at < min_frames || end - cut < min_frames) continue;
    cuts.push_back({cut, clips[i].end - trail});
  }
  std::vector<std::uint64_t> starts;
  for (std::size_t k = 0; k < cuts.size(); ++k) {
    const std::uint64_t from = cuts[k].at;
    const std::uint64_t to = k + 1 < cuts.size() ? cuts[k + 1].at : end;
    starts.push_back(from);
    if (max_frames == 0 || to - from <= max_frames) continue;
    // Extra cuts fall inside the alone stretch (anywhere when every clip of
    // the piece is drawn here) and leave at least `min_frames` on both
    // sides of each.
    const std::uint64_t alone_end =
        all_drawn(piece_of(clips, from, to), drawn) ? to : std::min(cuts[k].alone_until, to);
    const std::uint64_t parts = (to - from + max_frames - 1) / max_frames;
    const std::uint64_t step =
        std::max<std::uint64_t>((to - from + parts - 1) / parts, std::max<std::uint64_t>(min_frames, 1));
    for (std::uint64_t at = from + step; at < alone_end && to - at >= min_frames; at += step) starts.push_back(at);
  }
  for (std::size_t k = 0; k < starts.size(); ++k) {
    pieces.push_back(piece_of(clips, starts[k], k + 1 < starts.size() ? starts[k + 1] : end));
  }
  return pieces;
}

std::vector<Piece> plan_drawn_pieces(const std::vector<ClipFrames>& clips, std::uint64_t end_frame,
                                     std::size_t encoders, std::uint64_t round_frames, std::uint64_t min_frames) {
  std::vector<Piece> pieces;
  if (clips.empty()) return pieces;
  const std::uint64_t end = std::max<std::uint64_t>(std::min(clips.back().end, end_frame), 1);
  min_frames = std::max<std::uint64_t>(min_frames, 1);
  const std::uint64_t n = std::clamp<std::uint64_t>(end / min_frames, 1, std::max<std::size_t>(encoders, 1));
  const std::uint64_t share = end / n;
  // Each round's pieces as their lengths, the last taking what is left.
  const std::uint64_t first_round = share * 3 / 5;
  std::vector<std::uint64_t> lengths;
  if (n > 1 && share - first_round >= round_frames) {
    lengths.assign(n, first_round);
    lengths.insert(lengths.end(), n, share - first_round);
  } else {
    lengths.assign(n, share);
  }
  std::uint64_t at = 0;
  for (std::size_t k = 0; k < lengths.size(); ++k) {
    const std::uint64_t to = k + 1 == lengths.size() ? end : at + lengths[k];
    pieces.push_back(piece_of(clips, at, to));
    at = to;
  }
  return pieces;
}

std::vector<PieceClip> piece_clips(const Piece& piece, const std::vector<ClipFrames>& clips) {
  std::vector<PieceClip> out;
  for (std::size_t i = piece.first_clip; i <= piece.last_clip && i < clips.size(); ++i) {
    const std::uint64_t from = std::max(clips[i].first, piece.first);
    const std::uint64_t to = std::min(clips[i].end, piece.end);
    if (to <= from) continue;
    out.push_back({i, {from - clips[i].first, to - from}});
  }
  return out;
}

}  // namespace tessavolta
