#pragma once
// The blends between two clips, drawn here on 4:2:0 frames for the pieces
// whose clips this process draws: the same arithmetic as ffmpeg's xfade
// ("fade", "wipeleft") on the frames of a blend, without its round trip
// through 4:4:4.

#include <cstdint>
#include <string>

#include "export/draw/move_render.h"

namespace tessavolta {

// Frame `k` of a blend of `frames` frames: `from` (the clip before) becomes
// `from` blended with `to` (the clip after). Frame 0 is all `from`; the
// weight of `to` grows by 1 / `frames` a frame. Both frames have one size.
// A team mixes a dissolve in bands.
void blend_frames(Yuv420& from, const Yuv420& to, const std::string& kind, std::uint64_t k, std::uint64_t frames,
                  RowTeam* team = nullptr);

}  // namespace tessavolta
