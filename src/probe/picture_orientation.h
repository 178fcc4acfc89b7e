#pragma once
// A still picture's EXIF orientation: how its stored rows must be turned
// (and, for four of the eight values, mirrored) to show it as the camera
// held it. ffmpeg applies it when it decodes a JPEG, and so does the web
// view, so the probe reports it beside the stored size.

#include <cstdint>
#include <optional>
#include <string_view>

namespace tessavolta {

// The value a picture counts as having: the tag when it is 1..8, else 1
// (upright): an absent tag and an out-of-range one (0, 9, 65535) alike.
std::uint32_t upright_or(std::optional<std::int64_t> tag);

// What an orientation asks of the stored picture, in the order the web view
// applies it: first mirrored left to right (2, 4, 5, 7), then turned
// clockwise by a quarter turn.
struct OrientationTurn {
  int clockwise_degrees = 0;  // 0, 90, 180 or 270
  bool mirrored = false;

  bool operator==(const OrientationTurn&) const = default;
};

OrientationTurn orientation_turn(std::uint32_t orientation);

// The Orientation tag (0x0112) of a TIFF structure's first directory, as
// EXIF carries it in a JPEG's APP1 segment after "Exif" and two padding
// bytes: the first value of the tag, whatever its integer type. Nothing
// when the structure is not TIFF, has no such tag, or ends too soon.
std::optional<std::int64_t> tiff_orientation_tag(std::string_view tiff);

}  // namespace tessavolta
