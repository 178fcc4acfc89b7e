/*
 * Finds one tag in TIFF bytes and turns its value into a mirroring and a clockwise turn.
 * tiff_orientation_tag returns the raw number, which may be negative or out of range; upright_or
 * narrows it to 1..8, and orientation_turn maps that to the two steps. TiffBytes handles byte
 * order but checks no bounds when it reads, so a size check or has() must come before each read.
 */
#include "probe/picture_orientation.h"

#include <cstddef>

namespace tessavolta {
namespace {

class TiffBytes {
 public:
  TiffBytes(std::string_view bytes, bool little_endian) : bytes_(bytes), little_(little_endian) {}

  // Compares by subtraction, since `at + n` could wrap for a large offset.
  bool has(std::size_t at, std::size_t n) const { return at <= bytes_.size() && n <= bytes_.size() - at; }

  std::uint32_t u16(std::size_t at) const {
    return little_ ? byte(at) | byte(at + 1) << 8 : byte(at) << 8 | byte(at + 1);
  }
  std::uint32_t u32(std::size_t at) const {
    return little_ ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2);
  }
  std::uint32_t u8(std::size_t at) const { return byte(at); }

 private:
  std::uint32_t byte(std::size_t at) const { return static_cast<unsigned char>(bytes_[at]); }
  std::string_view bytes_;
  bool little_;
};

constexpr std::uint32_t kOrientationTag = 0x0112;

// TIFF field types that hold one integer per value.
enum FieldType : std::uint32_t { Byte = 1, Short = 3, Long = 4, SByte = 6, SShort = 8, SLong = 9 };

}  // namespace

std::uint32_t upright_or(std::optional<std::int64_t> tag) {
  if (tag && *tag >= 1 && *tag <= 8) return static_cast<std::uint32_t>(*tag);
  return 1;
}

OrientationTurn orientation_turn(std::uint32_t orientation) {
  switch (orientation) {
    case 2:
      return {0, true};
    case 3:
      return {180, false};
    case 4:
      return {180, true};
    case 5:
      // Mirroring comes first: mirrored and then turned by 270, the top left corner ends where it
      // began. Turning by 270 first would give the picture of 7 instead.
      return {270, true};
    case 6:
      return {90, false};
    case 7:
      return {90, true};
    case 8:
      return {270, false};
    default:
      return {0, false};
  }
}

std::optional<std::int64_t> tiff_orientation_tag(std::string_view tiff) {
  if (tiff.size() < 8) return std::nullopt;
  bool little;
  if (tiff.starts_with("II")) {
    little = true;
  } else if (tiff.starts_with("MM")) {
    little = false;
  } else {
    return std::nullopt;
  }
  const TiffBytes b(tiff, little);
  if (b.u16(2) != 42) return std::nullopt;
  // Offsets in the structure count from its byte-order mark, not from the start of the file.
  const std::size_t ifd = b.u32(4);
  if (!b.has(ifd, 2)) return std::nullopt;
  const std::size_t entries = b.u16(ifd);
  for (std::size_t i = 0; i < entries; ++i) {
    // Entries of 12 bytes follow a two-byte count: with the directory at 8, the second entry
    // starts at 22.
    const std::size_t at = ifd + 2 + i * 12;
    if (!b.has(at, 12)) return std::nullopt;
    if (b.u16(at) != kOrientationTag) continue;
    const std::uint32_t type = b.u16(at + 2);
    const std::uint32_t count = b.u32(at + 4);
    if (count == 0) return std::nullopt;
    // One value of these types fits the entry's four value bytes; more than
    // one of a wide type lives at an offset, and only the first counts.
    const std::size_t width = type == Long || type == SLong ? 4 : type == Short || type == SShort ? 2 : 1;
    std::size_t value = at + 8;
    // One Short takes 2 bytes and sits in the entry; three take 6, so the entry holds their offset
    // instead.
    if (width * count > 4) {
      value = b.u32(at + 8);
      if (!b.has(value, width)) return std::nullopt;
    }
    // Each type is read at its own width: a big-endian Short of 6 is stored as 00 06 00 00, which
    // a four-byte read would turn into 393216.
    switch (type) {
      case Byte:
        return b.u8(value);
      case SByte:
        return static_cast<std::int8_t>(b.u8(value));
      case Short:
        return b.u16(value);
      case SShort:
        return static_cast<std::int16_t>(b.u16(value));
      case Long:
        return b.u32(value);
      case SLong:
        return static_cast<std::int32_t>(b.u32(value));
      default:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace tessavolta
