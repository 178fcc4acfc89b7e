#pragma once
// Still pictures that ffmpeg does not write: EXIF orientation tags put into
// a JPEG, and whole JPEGs of kinds its encoder does not make (progressive,
// CMYK), flat grey, written byte by byte.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tessavolta::testing {

enum class ByteOrder { Little, Big };

// The APP1 segment of an EXIF block whose first directory holds only the
// Orientation tag, a SHORT of `orientation`.
std::string exif_orientation_segment(std::uint32_t orientation, ByteOrder order);

// Copies a JPEG with `segment` put right after its start-of-image marker.
void insert_jpeg_segment(const std::filesystem::path& from, const std::filesystem::path& to,
                         const std::string& segment);

struct FlatJpeg {
  std::uint32_t width = 16;
  std::uint32_t height = 16;
  int components = 3;  // 1 (grey), 3 (YCbCr) or 4 (CMYK, marked so by an Adobe segment)
  bool progressive = false;
};

// A whole, decodable JPEG of one flat colour.
void write_flat_jpeg(const std::filesystem::path& path, const FlatJpeg& picture);

// A photo that shows, once set upright by its orientation tag, a 120 × 160
// black picture with a white circle (radius 40, centred at (60, 90)) and a
// red "up" marker at its top left (x 10..40, y 6..26): its rows are stored
// turned and mirrored the other way, as a camera held that way stores them.
// Orientations 5..8 store 160 × 120 rows, as a phone stores a portrait.
void write_oriented_photo(const std::filesystem::path& jpeg, std::uint32_t orientation);

// The same upright picture as a PNG whose background is transparent and
// hides orange under its transparency.
void write_transparent_photo(const std::filesystem::path& png);

// What a frame shows of that picture: the circle's bounding box (white
// pixels) and the marker's centre (red pixels), in the frame's pixels.
struct UprightMarks {
  double circle_aspect = 0;  // width / height of the white pixels' box
  double circle_x = 0;       // the box's centre
  double circle_y = 0;
  double marker_x = -1;  // centre of the red pixels; -1 when there are none
  double marker_y = -1;
  std::size_t orange_pixels = 0;  // the colour the transparency hides
};
UprightMarks upright_marks(const std::vector<unsigned char>& rgb, int width, int height);

// The first frame of a picture or video as RGB at its own size.
std::vector<unsigned char> first_frame_rgb(const std::filesystem::path& file, int& width, int& height);

}  // namespace tessavolta::testing
