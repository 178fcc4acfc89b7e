#include "support/picture_files.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "support/files.h"
#include "support/media_tools.h"

namespace tessavolta::testing {
namespace {

void put16(std::string& out, std::uint32_t v, ByteOrder order = ByteOrder::Big) {
  if (order == ByteOrder::Big) {
    out += static_cast<char>(v >> 8 & 0xFF);
    out += static_cast<char>(v & 0xFF);
  } else {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8 & 0xFF);
  }
}

void put32(std::string& out, std::uint32_t v, ByteOrder order) {
  if (order == ByteOrder::Big) {
    put16(out, v >> 16, order);
    put16(out, v & 0xFFFF, order);
  } else {
    put16(out, v & 0xFFFF, order);
    put16(out, v >> 16, order);
  }
}

std::string segment(unsigned marker, const std::string& body) {
  std::string out = {'\xFF', static_cast<char>(marker)};
  put16(out, static_cast<std::uint32_t>(body.size() + 2));
  return out + body;
}

// Huffman tables of one code each ("0", one bit): the DC difference class
// 0 and the end of block. Every coefficient of a flat grey block is 0.
std::string single_code_table(unsigned table_class_and_id) {
  std::string body;
  body += static_cast<char>(table_class_and_id);
  body += '\x01';
  body.append(15, '\0');
  body += '\0';  // the one symbol: 0 (DC class 0, or AC end of block)
  return body;
}

// Entropy-coded data of `blocks` blocks, each one bit per code it holds,
// padded with ones to whole bytes.
std::string zero_bits(std::uint64_t bits) {
  std::string out(bits / 8, '\0');
  if (const unsigned rest = bits % 8) out += static_cast<char>(0xFF >> rest);
  return out;
}

}  // namespace

std::string exif_orientation_segment(std::uint32_t orientation, ByteOrder order) {
  std::string tiff = order == ByteOrder::Little ? "II" : "MM";
  put16(tiff, 42, order);
  put32(tiff, 8, order);
  put16(tiff, 1, order);       // one entry
  put16(tiff, 0x0112, order);  // Orientation
  put16(tiff, 3, order);       // SHORT
  put32(tiff, 1, order);       // one value
  put16(tiff, orientation, order);
  put16(tiff, 0, order);
  put32(tiff, 0, order);  // no further directory
  return segment(0xE1, std::string("Exif\0\0", 6) + tiff);
}

void insert_jpeg_segment(const std::filesystem::path& from, const std::filesystem::path& to,
                         const std::string& inserted) {
  const std::string bytes = read_file(from);
  if (bytes.size() < 2 || bytes[0] != '\xFF' || bytes[1] != '\xD8') {
    throw std::runtime_error("not a JPEG: " + from.string());
  }
  write_file(to, bytes.substr(0, 2) + inserted + bytes.substr(2));
}

void write_flat_jpeg(const std::filesystem::path& path, const FlatJpeg& p) {
  if (p.components != 1 && p.components != 3 && p.components != 4) throw std::invalid_argument("components");
  std::string out = "\xFF\xD8";
  if (p.components == 4) {
    // Adobe segment, colour transform 0: the four components are CMYK.
    out += segment(0xEE, std::string("Adobe\0\x64\0\0\0\0\0", 12));
  }
  std::string dqt(1, '\0');
  dqt.append(64, '\x01');
  out += segment(0xDB, dqt);
  std::string sof;
  sof += '\x08';
  put16(sof, p.height);
  put16(sof, p.width);
  sof += static_cast<char>(p.components);
  for (int c = 1; c <= p.components; ++c) {
    sof += static_cast<char>(c);
    sof += '\x11';  // no subsampling
    sof += '\0';    // quantisation table 0
  }
  out += segment(p.progressive ? 0xC2 : 0xC0, sof);
  out += segment(0xC4, single_code_table(0x00));
  out += segment(0xC4, single_code_table(0x10));
  const std::uint64_t blocks = std::uint64_t{(p.width + 7) / 8} * ((p.height + 7) / 8);
  const auto scan = [&](int first, int count, int spectral_start, int spectral_end) {
    std::string sos;
    sos += static_cast<char>(count);
    for (int c = first; c < first + count; ++c) {
      sos += static_cast<char>(c);
      sos += '\0';  // DC table 0, AC table 0
    }
    sos += static_cast<char>(spectral_start);
    sos += static_cast<char>(spectral_end);
    sos += '\0';
    out += segment(0xDA, sos);
  };
  if (!p.progressive) {
    scan(1, p.components, 0, 63);
    // Per block: DC class 0, then end of block.
    out += zero_bits(blocks * p.components * 2);
  } else {
    // A first scan of every DC value, then one AC scan per component in
    // which every block is an end of block.
    scan(1, p.components, 0, 0);
    out += zero_bits(blocks * p.components);
    for (int c = 1; c <= p.components; ++c) {
      scan(c, 1, 1, 63);
      out += zero_bits(blocks);
    }
  }
  out += "\xFF\xD9";
  write_file(path, out);
}

namespace {

// The upright picture, drawn in RGB: white circle, red marker, and `ground`
// elsewhere.
std::string upright_drawing(const std::string& ground) {
  const std::string circle = "lt(hypot(X-60,Y-90),40)";
  const std::string marker = "between(X,10,40)*between(Y,6,26)";
  return "color=" + ground + ":s=120x160,format=rgb24,geq=r='if(" + circle + "+" + marker + ",255,r(X,Y))':g='if(" +
         circle + ",255,if(" + marker + ",0,g(X,Y)))':b='if(" + circle + ",255,if(" + marker + ",0,b(X,Y)))'";
}

// The filter that stores upright rows as a camera with `orientation` does:
// the inverse of what the tag asks of a viewer.
std::string stored_rows(std::uint32_t orientation) {
  switch (orientation) {
    case 2:
      return "hflip";
    case 3:
      return "hflip,vflip";
    case 4:
      return "vflip";
    case 5:
      return "transpose=0";  // the main diagonal: its own inverse
    case 6:
      return "transpose=2";  // shown turned clockwise, so stored turned back
    case 7:
      return "transpose=3";  // the other diagonal: its own inverse
    case 8:
      return "transpose=1";
    default:
      return "null";
  }
}

}  // namespace

void write_oriented_photo(const std::filesystem::path& jpeg, std::uint32_t orientation) {
  const std::filesystem::path plain = jpeg.string() + ".plain.jpg";
  ffmpeg_or_fail({"-f", "lavfi", "-i", upright_drawing("black") + "," + stored_rows(orientation), "-frames:v", "1",
                  "-q:v", "2", plain.string()});
  insert_jpeg_segment(plain, jpeg, exif_orientation_segment(orientation, ByteOrder::Big));
  std::filesystem::remove(plain);
}

void write_transparent_photo(const std::filesystem::path& png) {
  const std::string shape = "lt(hypot(X-60,Y-90),40)+between(X,10,40)*between(Y,6,26)";
  ffmpeg_or_fail(
      {"-f", "lavfi", "-i",
       upright_drawing("0xff8000") + ",format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='if(" + shape + ",255,0)'",
       "-frames:v", "1", png.string()});
}

std::vector<unsigned char> first_frame_rgb(const std::filesystem::path& file, int& width, int& height) {
  const std::string raw =
      ffmpeg_or_fail({"-i", file.string(), "-frames:v", "1", "-f", "image2pipe", "-vcodec", "ppm", "-"});
  // A binary PPM: "P6\n<w> <h>\n255\n" then the rows.
  std::size_t at = 0;
  auto field = [&]() {
    while (at < raw.size() && std::isspace(static_cast<unsigned char>(raw[at]))) ++at;
    const std::size_t start = at;
    while (at < raw.size() && !std::isspace(static_cast<unsigned char>(raw[at]))) ++at;
    return raw.substr(start, at - start);
  };
  if (field() != "P6") throw std::runtime_error("not a PPM frame: " + file.string());
  width = std::stoi(field());
  height = std::stoi(field());
  field();
  ++at;
  return {raw.begin() + static_cast<std::ptrdiff_t>(at), raw.end()};
}

UprightMarks upright_marks(const std::vector<unsigned char>& rgb, int width, int height) {
  UprightMarks m;
  int x0 = width, x1 = -1, y0 = height, y1 = -1;
  double rx = 0, ry = 0;
  std::size_t reds = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
      if (i + 2 >= rgb.size()) break;
      const int r = rgb[i], g = rgb[i + 1], b = rgb[i + 2];
      if (r > 200 && g > 200 && b > 200) {
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      } else if (r > 150 && g < 90 && b < 90) {
        rx += x, ry += y, ++reds;
      }
      if (r > 150 && g > 60 && g < 200 && b < 80) ++m.orange_pixels;
    }
  }
  if (x1 >= x0 && y1 >= y0) {
    m.circle_aspect = static_cast<double>(x1 - x0 + 1) / (y1 - y0 + 1);
    m.circle_x = (x0 + x1) / 2.0;
    m.circle_y = (y0 + y1) / 2.0;
  }
  if (reds > 0) m.marker_x = rx / static_cast<double>(reds), m.marker_y = ry / static_cast<double>(reds);
  return m;
}

}  // namespace tessavolta::testing
