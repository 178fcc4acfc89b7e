#pragma once
// Joins a run of frame-exact video streams into one: the frames that two
// neighbours share are blended with xfade, every other frame passes
// through a single concat. Each frame goes through at most one blend, so
// the cost of a join grows with the number of streams, not its square.

#include <cstdint>
#include <string>
#include <vector>

namespace tessavolta {

// One stream of the run: its pad (without brackets) and its exact number of
// frames.
struct JoinItem {
  std::string pad;
  std::uint64_t frames = 0;
};

// What an item shares with the next one: that many of its last frames are
// blended with as many first frames of the next (0 is a cut).
struct JoinEdge {
  std::uint64_t frames = 0;
  std::string kind = "fade";
};

// The filters that put a stream on the frame rate's time base with each
// frame's timestamp its index. The index is written as it is, not as a time
// scaled back by the base: that product truncates just below some whole
// numbers (frame 123 at 30 fps), and two frames with one timestamp make a
// blend show the same step twice.
std::string frame_numbered(double fps);

// Appends the statements that join `items` (edges[i] between items i and
// i + 1) and returns the pad of the result, which has the items' frames less
// the shared ones, in 4:2:0 at `fps`. Pads it makes start with `prefix`. A
// single item is returned as it is.
std::string join_timeline(std::vector<std::string>& statements, const std::vector<JoinItem>& items,
                          const std::vector<JoinEdge>& edges, double fps, const std::string& prefix);

}  // namespace tessavolta
