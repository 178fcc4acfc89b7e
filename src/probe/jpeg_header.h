#pragma once
// What the first bytes of a JPEG file say without decoding it: the size of
// its first frame and its EXIF orientation.

#include <cstdint>
#include <optional>
#include <string_view>

namespace tessavolta {

struct JpegHeader {
  unsigned frame_marker = 0;  // the first start-of-frame marker, 0xC0..0xCF
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // The Orientation tag of the last EXIF segment that has one, before the
  // first scan: ffmpeg keeps the last when there are several.
  std::optional<std::int64_t> orientation_tag;
  bool reached_scan = false;  // the first scan's header lies within the bytes
};

// Walks the markers from the start of image to the first scan. Nothing when
// the bytes are not a JPEG or no frame header lies within them; a frame
// header without a scan after it within the bytes is answered with
// `reached_scan` false.
std::optional<JpegHeader> read_jpeg_header(std::string_view head);

// Whether a frame of this start-of-frame marker is one whose size ffmpeg
// reports as its header states it: baseline, extended and progressive
// Huffman frames.
bool is_plain_jpeg_frame(unsigned frame_marker);

// Whether the last bytes are the end-of-image marker: a file cut short (a
// copy interrupted) shows its header but may not decode, so it is left to
// ffprobe.
bool jpeg_ends_with_end_of_image(std::string_view tail);

// ffprobe chooses between two readers for a .jpg file by its first 2 KiB:
// its JPEG stream reader reports no duration, its image file reader one
// frame of 40 ms. The stream reader wins only when the whole picture, start
// to end of image, lies within those bytes (a very small picture). This is
// that test, marker by marker as the stream reader walks them.
bool jpeg_stream_reader_wins(std::string_view first_bytes);

// How much of a file that choice looks at.
inline constexpr std::size_t kReaderChoiceBytes = 2048;

}  // namespace tessavolta
