/*
 * Walks JPEG markers in two ways over a view of a file's first bytes. read_jpeg_header jumps from
 * segment to segment by their stated lengths and gathers size and orientation up to the first
 * scan; jpeg_stream_reader_wins runs a small state machine that has to see frame, scan and end of
 * image in that order. Both read through byte_at, which gives 0 past the end, so short input shows
 * up as a failed comparison.
 */
#include "probe/jpeg_header.h"

#include "probe/picture_orientation.h"

namespace tessavolta {
namespace {

constexpr unsigned kSoi = 0xD8;
constexpr unsigned kEoi = 0xD9;
constexpr unsigned kSos = 0xDA;
constexpr unsigned kApp1 = 0xE1;
constexpr unsigned kTem = 0x01;

unsigned byte_at(std::string_view s, std::size_t at) { return at < s.size() ? static_cast<unsigned char>(s[at]) : 0; }
unsigned be16(std::string_view s, std::size_t at) { return byte_at(s, at) << 8 | byte_at(s, at + 1); }

bool is_start_of_frame(unsigned m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }

// Markers that stand alone, without a length.
bool is_standalone(unsigned m) { return m == kTem || (m >= 0xD0 && m <= 0xD7); }

}  // namespace

std::optional<JpegHeader> read_jpeg_header(std::string_view head) {
  if (byte_at(head, 0) != 0xFF || byte_at(head, 1) != kSoi || head.size() < 4) return std::nullopt;
  std::optional<JpegHeader> found;
  std::optional<std::int64_t> orientation;
  std::size_t at = 2;
  while (at + 4 <= head.size()) {
    if (byte_at(head, at) != 0xFF) return std::nullopt;
    const unsigned marker = byte_at(head, at + 1);
    if (marker == 0xFF) {  // fill byte before a marker
      ++at;
      continue;
    }
    if (is_standalone(marker)) {
      at += 2;
      continue;
    }
    if (marker == kSoi || marker == kEoi || marker == 0x00) return std::nullopt;
    // The length counts its own two bytes: with 16, the body is 14 bytes and the next marker
    // stands 18 bytes after this one.
    const std::size_t length = be16(head, at + 2);
    if (length < 2) return std::nullopt;
    const std::size_t body = at + 4;
    const std::size_t body_size = length - 2;
    if (marker == kSos) {
      if (!found) return std::nullopt;
      found->reached_scan = true;
      break;
    }
    if (is_start_of_frame(marker) && !found) {
      if (body_size < 5 || body + 5 > head.size()) return std::nullopt;
      // The frame body is one byte of sample precision, then height, then width, so the width
      // comes from the later offset.
      found = JpegHeader{marker, be16(head, body + 3), be16(head, body + 1), std::nullopt, false};
    }
    // An EXIF segment that runs past the given bytes is skipped, and one without the tag leaves an
    // earlier value in place.
    if (marker == kApp1 && body_size >= 6 && body + body_size <= head.size() && head.substr(body, 4) == "Exif") {
      // "Exif" and two padding bytes, then the TIFF structure.
      if (auto tag = tiff_orientation_tag(head.substr(body + 6, body_size - 6))) orientation = tag;
    }
    at += 2 + length;
  }
  if (found) found->orientation_tag = orientation;
  return found;
}

bool is_plain_jpeg_frame(unsigned frame_marker) {
  return frame_marker == 0xC0 || frame_marker == 0xC1 || frame_marker == 0xC2;
}

bool jpeg_ends_with_end_of_image(std::string_view tail) {
  return tail.size() >= 2 && byte_at(tail, tail.size() - 2) == 0xFF && byte_at(tail, tail.size() - 1) == kEoi;
}

bool jpeg_stream_reader_wins(std::string_view first_bytes) {
  const std::string_view p = first_bytes.substr(0, kReaderChoiceBytes);
  if (be16(p, 0) != 0xFFD8 || (be16(p, 0) == 0xFFD8 && be16(p, 2) == 0xFFF7)) return false;
  // Offsets count from after the start-of-image marker, over the first
  // bytes less three; a read past the end sees zeros.
  const std::string_view b = p.substr(2);
  enum { Start, Frame, Scan, End } state = Start;
  // Signed, so that two bytes give -1 and no pass of the loop, where an unsigned difference would
  // wrap.
  const long long last = static_cast<long long>(p.size()) - 3;
  for (long long i = 0; i < last; ++i) {
    if (byte_at(b, i) != 0xFF) continue;
    const unsigned c = byte_at(b, i + 1);
    switch (c) {
      case kSoi:
        return false;
      case 0xC0:
      case 0xC1:
      case 0xC2:
      case 0xC3:
      case 0xC5:
      case 0xC6:
      case 0xC7:
        // With the loop's own ++i this passes the marker and its segment: a length of 67 at i = 0
        // leads to i = 69.
        i += be16(b, i + 2) + 1;
        if (state != Start) return false;
        state = Frame;
        break;
      case kSos:
        i += be16(b, i + 2) + 1;
        if (state != Frame && state != Scan) return false;
        state = Scan;
        break;
      case kEoi:
        if (state != Scan) return false;
        state = End;
        break;
      case 0xDB:  // quantisation tables, application segments, comments
      case 0xFE:
        i += be16(b, i + 2) + 1;
        break;
      default:
        if (c >= 0xE0 && c <= 0xEF) {
          i += be16(b, i + 2) + 1;
        } else if ((c > kTem && c < 0xC0) || c == 0xC8) {
          return false;
        }
    }
  }
  return state == End;
}

}  // namespace tessavolta
