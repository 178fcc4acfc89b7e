#include "export/timeline/join.h"

#include <algorithm>

#include "export/graph/decimal_text.h"

namespace tessavolta {

namespace {

std::string u(std::uint64_t v) { return std::to_string(v); }

std::string frame_range(std::uint64_t from, std::uint64_t to) {
  return "trim=start_frame=" + u(from) + ":end_frame=" + u(to) + ",setpts=PTS-STARTPTS";
}

// Both sides of a blend get one frame more than the blend shows, cut off
// after it: xfade stops blending as soon as its first input has ended, and
// may see that end before the second input's last frame has come, which
// would show the next clip alone on the blend's last frame.
const char* const kBlendSpare = ",tpad=stop=1:stop_mode=clone";

// Joins items whose shared stretches do not meet: in each item the frames
// shared with the previous one come before those shared with the next.
std::string join_separable(std::vector<std::string>& statements, const std::vector<JoinItem>& items,
                           const std::vector<JoinEdge>& edges, double fps, const std::string& prefix) {
  if (items.size() == 1) return items[0].pad;
  std::vector<std::string> concat;
  std::string pending_tail;  // the previous item's shared frames
  for (std::size_t i = 0; i < items.size(); ++i) {
    const JoinItem& item = items[i];
    const std::uint64_t lead = i > 0 ? edges[i - 1].frames : 0;
    const std::uint64_t trail = i + 1 < items.size() ? edges[i].frames : 0;
    // Callers keep lead + trail within the item; a shortfall would only
    // drop the middle.
    const std::uint64_t mid = item.frames > lead + trail ? item.frames - lead - trail : 0;
    std::vector<std::string> parts;
    std::string lead_pad, mid_pad, trail_pad;
    if (lead > 0) {
      lead_pad = prefix + u(i) + "lead";
      parts.push_back(frame_range(0, lead) + kBlendSpare + "[" + lead_pad + "]");
    }
    if (mid > 0) {
      mid_pad = prefix + u(i) + "mid";
      parts.push_back(frame_range(lead, lead + mid) + "[" + mid_pad + "]");
    }
    if (trail > 0) {
      trail_pad = prefix + u(i) + "trail";
      parts.push_back(frame_range(lead + mid, item.frames) + kBlendSpare + "[" + trail_pad + "]");
    }
    if (parts.size() == 1 && lead == 0 && trail == 0) {
      mid_pad = item.pad;
    } else {
      std::string split = "[" + item.pad + "]split=" + u(parts.size());
      std::vector<std::string> split_pads;
      for (std::size_t k = 0; k < parts.size(); ++k) {
        split_pads.push_back(prefix + u(i) + "s" + u(k));
        split += "[" + split_pads.back() + "]";
      }
      statements.push_back(split);
      for (std::size_t k = 0; k < parts.size(); ++k) statements.push_back("[" + split_pads[k] + "]" + parts[k]);
    }
    if (lead > 0) {
      const std::string blend = prefix + u(i);
      // The blend runs over exactly the shared frames: both sides start at
      // 0 and last as long.
      statements.push_back("[" + pending_tail + "][" + lead_pad + "]xfade=transition=" + edges[i - 1].kind +
                           ":duration=" + fixed6(static_cast<double>(lead) / fps) +
                           ":offset=0,trim=end_frame=" + u(lead) + ",format=yuv420p,setsar=1[" + blend + "]");
      concat.push_back(blend);
    }
    if (mid > 0) concat.push_back(mid_pad);
    pending_tail = trail_pad;
  }
  if (concat.size() == 1) return concat[0];
  std::string text;
  for (const std::string& p : concat) text += "[" + p + "]";
  const std::string out = prefix + "all";
  // concat answers in microseconds; a blend that takes this join as one side
  // needs the frame rate's time base on both.
  statements.push_back(text + "concat=n=" + u(concat.size()) + ":v=1:a=0," + frame_numbered(fps) + "[" + out + "]");
  return out;
}

}  // namespace

std::string frame_numbered(double fps) { return "settb=1/" + fixed6(fps) + ",setpts=N"; }

std::string join_timeline(std::vector<std::string>& statements, const std::vector<JoinItem>& items,
                          const std::vector<JoinEdge>& edges, double fps, const std::string& prefix) {
  if (items.empty()) return "";
  // An item too short to keep its two blends apart is first joined to what
  // comes before it: the blend into it then happens before the blend out of
  // it, as when every clip is laid over the timeline in turn.
  std::vector<JoinItem> units{items[0]};
  std::vector<JoinEdge> unit_edges;
  for (std::size_t i = 1; i < items.size(); ++i) {
    const std::uint64_t lead = edges[i - 1].frames;
    const std::uint64_t trail = i + 1 < items.size() ? edges[i].frames : 0;
    JoinItem& before = units.back();
    const std::uint64_t before_lead = unit_edges.empty() ? 0 : unit_edges.back().frames;
    if (items[i].frames >= lead + trail && before.frames >= before_lead + lead) {
      units.push_back(items[i]);
      unit_edges.push_back(edges[i - 1]);
      continue;
    }
    // The unit before passes its first frames through unchanged, so the
    // blend into it stays where the outer join puts it.
    const std::vector<JoinItem> pair{before, items[i]};
    const std::string merged = join_separable(statements, pair, {edges[i - 1]}, fps, prefix + "m" + u(i) + "_");
    before = {merged, before.frames + items[i].frames - lead};
  }
  return join_separable(statements, units, unit_edges, fps, prefix);
}

}  // namespace tessavolta
