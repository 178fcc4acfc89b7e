#pragma once
// Still pictures that ffmpeg does not write: EXIF orientation tags put into
// a JPEG, and whole JPEGs of kinds its encoder does not make (progressive,
// CMYK), flat grey, written byte by byte.

#include <cstdint>
#include <filesystem>
#include <string>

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

}  // namespace tessavolta::testing
