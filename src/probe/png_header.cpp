/*
 * Walks a PNG's chunks from its leading bytes, gathering size, pixel format and flags until image
 * data starts or the bytes run out.
 */
#include "probe/png_header.h"

namespace tessavolta {
namespace {

constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
constexpr std::string_view kEndChunk("\0\0\0\0IEND\xae\x42\x60\x82", 12);

std::uint32_t be32(std::string_view s, std::size_t at) {
  std::uint32_t v = 0;
  // Without the unsigned cast, a byte such as 0x89 could sign-extend and set the higher bits.
  for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
  return v;
}

}  // namespace

std::optional<PngHeader> read_png_header(std::string_view head) {
  if (!head.starts_with(kSignature) || head.size() < 8 + 8 + 13) return std::nullopt;
  if (be32(head, 8) != 13 || head.substr(12, 4) != "IHDR") return std::nullopt;
  PngHeader header;
  header.width = be32(head, 16);
  header.height = be32(head, 20);
  header.bit_depth = static_cast<std::uint8_t>(head[24]);
  header.colour_type = static_cast<std::uint8_t>(head[25]);
  // Signature, length and type, 13 data bytes, checksum: the second chunk starts at 33.
  std::size_t at = 8 + 8 + 13 + 4;
  while (at + 8 <= head.size()) {
    const std::uint64_t length = be32(head, at);
    const std::string_view type = head.substr(at + 4, 4);
    if (type == "IDAT") {
      header.reached_data = true;
      break;
    }
    if (type == "acTL") header.animated = true;
    if (type == "eXIf") header.has_exif = true;
    if (type == "tRNS") header.has_transparency = true;
    // The length counts data alone, so 12 covers length, type and checksum; a chunk running past
    // the head ends the loop with reached_data false.
    at += 12 + length;
  }
  return header;
}

bool png_ends_with_end_chunk(std::string_view tail) { return tail.ends_with(kEndChunk); }

}  // namespace tessavolta
