#pragma once
// What the first bytes of a PNG file say without decoding it.

#include <cstdint>
#include <optional>
#include <string_view>

namespace tessavolta {

struct PngHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // The samples' bits and the colour type (0 grey, 2 RGB, 3 palette, 4 grey
  // and alpha, 6 RGBA): what a decoded pixel takes.
  std::uint8_t bit_depth = 8;
  std::uint8_t colour_type = 6;
  // Chunks before the first image data that ffprobe reads otherwise than a
  // plain picture: an animation (reported as a clip with a duration) and an
  // EXIF chunk (whose orientation a decoder may apply).
  bool animated = false;
  bool has_exif = false;
  // A transparency chunk: a grey, RGB or palette picture with see-through
  // pixels.
  bool has_transparency = false;
  bool reached_data = false;  // the first image data chunk lies within the bytes

  // Whether some pixel may be see-through: an alpha channel, or a
  // transparency chunk before the image data (where the format puts it).
  bool may_hold_alpha() const { return colour_type == 4 || colour_type == 6 || has_transparency; }
};

// The signature and the header chunk, then the chunks up to the first image
// data. Nothing when the bytes are not a PNG whose first chunk is its header.
std::optional<PngHeader> read_png_header(std::string_view head);

// Whether the file's last bytes are the end chunk: a copy cut short is left
// to ffprobe.
bool png_ends_with_end_chunk(std::string_view tail);

inline constexpr std::size_t kPngEndChunkBytes = 12;

}  // namespace tessavolta
