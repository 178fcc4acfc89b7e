/*
 * Compares the picture record read from a file's header with the one ffprobe reports, and checks
 * which files the header may settle alone. Pictures are made with ffmpeg or written byte by byte,
 * then go through up to three routes: the tool alone, the header alone, and the normal probe that
 * combines them. The tool's record is the reference, so the normal probe must equal it whichever
 * route answered. Further cases cover the orientation tag from raw TIFF bytes up to the final
 * record, and inputs the header route must decline, such as cut files, animations and names that
 * read as patterns.
 */
#include "probe/picture_probe.h"

#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "probe/ffprobe.h"
#include "probe/jpeg_header.h"
#include "probe/picture_orientation.h"
#include "probe/png_header.h"
#include "support/files.h"
#include "support/media_tools.h"
#include "support/picture_files.h"
#include "support/temp_dir.h"

namespace tessavolta {
namespace {

using testing::ByteOrder;
using testing::FlatJpeg;
using testing::TempDir;

// Puts the whole result, record or error, into failure messages as JSON.
std::string describe(const ProbeResult& r) { return to_json(r).dump(); }

// A picture made by ffmpeg from its test pattern.
void ffmpeg_picture(const std::string& path, const std::string& size, const std::vector<std::string>& options = {}) {
  std::vector<std::string> args = {"-f", "lavfi", "-i", "testsrc2=size=" + size, "-frames:v", "1"};
  args.insert(args.end(), options.begin(), options.end());
  args.insert(args.end(), {"-update", "1", path});
  testing::ffmpeg_or_fail(args);
}

struct PictureCase {
  std::string name;
  std::function<void(const std::string& path)> make;
  // False means that probe_media_file_without_tool must give no answer. The final record has to
  // match the tool's in both cases.
  bool settled_by_header;  // whether the header alone answers
};

// The record of every picture here must be the one ffprobe's report gives.
TEST(PictureProbe, HeaderRecordEqualsTheToolRecord) {
  TempDir dir;
  const auto with_exif = [](std::uint32_t orientation, ByteOrder order, const std::string& size) {
    // The closure runs later, from the table loop, when the arguments of with_exif are gone, so it
    // has to hold copies of them.
    return [=](const std::string& path) {
      // The intermediate name ends in .jpg because ffmpeg picks the encoder from the extension. It
      // is removed once the segment has been inserted, leaving just the tagged copy.
      const std::string plain = path + ".plain.jpg";
      ffmpeg_picture(plain, size);
      testing::insert_jpeg_segment(plain, path, testing::exif_orientation_segment(orientation, order));
      std::filesystem::remove(plain);
    };
  };
  const auto flat = [](FlatJpeg picture) {
    return [=](const std::string& path) { testing::write_flat_jpeg(path, picture); };
  };
  const PictureCase cases[] = {
      {"plain.jpg", [](const std::string& p) { ffmpeg_picture(p, "640x480"); }, true},
      {"odd-420.jpg",
       [](const std::string& p) {
         ffmpeg_picture(p, "63x47", {"-pix_fmt", "yuvj420p"});
       },
       true},
      {"odd-444.jpeg",
       [](const std::string& p) {
         ffmpeg_picture(p, "101x7", {"-pix_fmt", "yuvj444p"});
       },
       true},
      // Small enough that ffprobe reads it as a JPEG stream, without a duration.
      {"tiny.jpg", [](const std::string& p) { ffmpeg_picture(p, "9x5"); }, true},
      {"UPPER.JPG", [](const std::string& p) { ffmpeg_picture(p, "320x240"); }, true},
      {"phone.jpg", with_exif(6, ByteOrder::Big, "4000x3000"), true},
      {"exif-le.jpg", with_exif(8, ByteOrder::Little, "320x200"), true},
      {"exif-tiny.jpg", with_exif(3, ByteOrder::Little, "8x8"), true},
      {"progressive.jpg", flat({33, 17, 3, true}), true},
      {"progressive-large.jpg", flat({1200, 900, 3, true}), true},
      {"cmyk.jpg", flat({40, 30, 4, false}), true},
      {"cmyk-progressive.jpg", flat({1030, 777, 4, true}), true},
      {"grey.jpg", flat({1, 1, 1, false}), true},
      {"baseline-flat.jpg", flat({2000, 1000, 3, false}), true},
      {"plain.png", [](const std::string& p) { ffmpeg_picture(p, "40x30"); }, true},
      {"one.png", [](const std::string& p) { testing::make_still(p, 1, 1); }, true},
      {"deep.png",
       [](const std::string& p) {
         ffmpeg_picture(p, "33x65", {"-pix_fmt", "rgb48be"});
       },
       true},
      {"alpha.png",
       [](const std::string& p) {
         ffmpeg_picture(p, "64x64", {"-pix_fmt", "rgba"});
       },
       true},
      {"grey.png",
       [](const std::string& p) {
         ffmpeg_picture(p, "17x3", {"-pix_fmt", "gray"});
       },
       true},
      // A PNG named as a JPEG is still read as a PNG, by ffprobe too.
      {"png-named.jpg",
       [](const std::string& p) {
         // The encoder is forced, since the .jpg name alone would make ffmpeg write a JPEG.
         ffmpeg_picture(p, "50x20", {"-f", "image2", "-c:v", "png"});
       },
       true},
      // Left to ffprobe: a JPEG named otherwise, a JPEG with data after its
      // end (a phone's motion photo), other formats.
      {"jpeg-named.png",
       [](const std::string& p) {
         // The reverse mismatch: JPEG bytes under a .png name, which the header route does not
         // settle although it does settle PNG bytes under a .jpg name.
         ffmpeg_picture(p, "50x20", {"-f", "image2", "-c:v", "mjpeg"});
       },
       false},
      {"trailer.jpg",
       [](const std::string& p) {
         ffmpeg_picture(p + ".jpg", "64x48");
         // The bytes go after a complete JPEG, so its header is intact and the end of the file is
         // what differs from a plain photo.
         testing::write_file(p, testing::read_file(p + ".jpg") + std::string(3000, 'x'));
         std::filesystem::remove(p + ".jpg");
       },
       false},
      {"picture.gif", [](const std::string& p) { ffmpeg_picture(p, "30x20"); }, false},
      {"picture.bmp", [](const std::string& p) { ffmpeg_picture(p, "30x20"); }, false},
      {"picture.webp", [](const std::string& p) { ffmpeg_picture(p, "30x20"); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(c.name);
    c.make(path);
    // The reference record comes straight from ffprobe and must succeed first, or the comparison
    // below would have nothing to compare with.
    const ProbeResult tool = probe_media_file_with_tool(path, "image");
    ASSERT_TRUE(tool.is_ok()) << describe(tool);
    // Asked separately because the normal probe gives the same record by either route and so
    // cannot show which one answered.
    const ProbeStep step = probe_media_file_without_tool(path, "image");
    EXPECT_EQ(step.answer.has_value(), c.settled_by_header);
    const ProbeResult probe = probe_media_file(path, "image");
    ASSERT_TRUE(probe.is_ok()) << describe(probe);
    EXPECT_EQ(probe.probe(), tool.probe()) << describe(probe) << " / ffprobe: " << describe(tool);
    EXPECT_TRUE(probe.probe().orientation.has_value());
  }
}

// Every orientation value in both byte orders reads as ffmpeg reads it.
TEST(PictureProbe, OrientationTagsAsFfmpegReadsThem) {
  TempDir dir;
  const std::string plain = dir.file("plain.jpg");
  ffmpeg_picture(plain, "96x64");
  // A file with no tag at all reads as 1, upright, so the values seen below come from the inserted
  // segments.
  ASSERT_EQ(probe_media_file(plain, "image").probe().orientation, 1u);
  for (const ByteOrder order : {ByteOrder::Little, ByteOrder::Big}) {
    // 0, 9 and 65535 lie outside the defined range of 1 to 8 and must read as 1; 65535 is also the
    // largest value a 16-bit tag can hold.
    for (const std::uint32_t tag : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 65535u}) {
      SCOPED_TRACE(std::to_string(tag) + (order == ByteOrder::Little ? " II" : " MM"));
      // The byte order is part of the name, as in o6l.jpg and o6b.jpg, so the two passes do not
      // share files.
      const std::string path = dir.file("o" + std::to_string(tag) + (order == ByteOrder::Little ? "l" : "b") + ".jpg");
      testing::insert_jpeg_segment(plain, path, testing::exif_orientation_segment(tag, order));
      const ProbeResult header = probe_media_file(path, "image");
      const ProbeResult tool = probe_media_file_with_tool(path, "image");
      ASSERT_TRUE(header.is_ok() && tool.is_ok()) << describe(header) << describe(tool);
      // Even an out-of-range tag is settled by the header; it does not send the file to the tool.
      EXPECT_TRUE(probe_media_file_without_tool(path, "image").answer.has_value());
      EXPECT_EQ(header.probe().orientation, tag >= 1 && tag <= 8 ? tag : 1u);
      EXPECT_EQ(header.probe(), tool.probe());
      // Sizes stay the stored ones whatever the turn.
      EXPECT_EQ(header.probe().width, 96u);
      EXPECT_EQ(header.probe().height, 64u);
      // The turn is stated by the orientation alone. Filling in a rotation as well would describe
      // the same turn twice.
      EXPECT_EQ(header.probe().rotation, std::nullopt);
    }
  }
}

TEST(PictureProbe, OnlyPicturesStateAnOrientation) {
  TempDir dir;
  const std::string clip = dir.file("clip.mp4");
  const std::string song = dir.file("song.wav");
  testing::make_video(clip, 0.5, true);
  testing::make_song(song, 0.5);
  // Video and sound leave the field empty rather than 1, which keeps "upright" apart from "does
  // not apply".
  EXPECT_EQ(probe_media_file(clip, "video").probe().orientation, std::nullopt);
  EXPECT_EQ(probe_media_file(song, "song").probe().orientation, std::nullopt);
  EXPECT_EQ(to_json(probe_media_file(song, "song").probe())["orientation"], nullptr);
}

TEST(PictureProbe, OrientationTurns) {
  // Each turn is an angle and a mirror flag. Tags 5 to 8 are the quarter turns, which swap width
  // and height on display, and 2, 4, 5 and 7 are the mirrored ones. Tag 6 is a plain 90 degrees,
  // while 7 is the same angle with the mirror.
  const std::pair<std::uint32_t, OrientationTurn> cases[] = {
      {1, {0, false}},  {2, {0, true}},   {3, {180, false}}, {4, {180, true}},
      {5, {270, true}}, {6, {90, false}}, {7, {90, true}},   {8, {270, false}},
  };
  for (const auto& [orientation, turn] : cases) EXPECT_EQ(orientation_turn(orientation), turn) << orientation;
  // The tag is a signed 64-bit number, so -6 and 65535 arrive unchanged instead of wrapping into
  // the range 1 to 8. An absent tag counts as upright too.
  for (const std::optional<std::int64_t> tag :
       {std::optional<std::int64_t>{}, std::optional<std::int64_t>{0}, std::optional<std::int64_t>{9},
        std::optional<std::int64_t>{65535}, std::optional<std::int64_t>{-6}}) {
    EXPECT_EQ(upright_or(tag), 1u);
  }
  EXPECT_EQ(upright_or(8), 8u);
}

// Builds 22 bytes: 8 of header, 2 for the entry count and 12 for the entry. The parser has to
// accept a block that ends there, without the offset of a next directory.
std::string tiff_with_entry(std::uint16_t type, std::uint32_t count, std::uint32_t value) {
  // Little-endian: header, one directory entry, no next directory.
  std::string t = std::string("II*\0\x08\0\0\0", 8);
  const auto le16 = [&](std::uint32_t v) {
    t += static_cast<char>(v & 0xFF);
    t += static_cast<char>(v >> 8 & 0xFF);
  };
  le16(1);
  // 0x0112 is the TIFF tag number of the orientation.
  le16(0x0112);
  le16(type);
  le16(count & 0xFFFF);
  le16(count >> 16);
  // The value sits in the entry itself, low byte first. A 6 is stored as 06 00 00 00 and so reads
  // the same as a byte, a 16-bit or a 32-bit number.
  le16(value & 0xFFFF);
  le16(value >> 16);
  return t;
}

TEST(PictureProbe, TiffOrientationTagOfAnyIntegerType) {
  // Types 3, 4 and 1 are TIFF's 16-bit, 32-bit and 8-bit unsigned integers. A count of 0 means
  // that the entry holds no value, so its 6 must be ignored.
  EXPECT_EQ(tiff_orientation_tag(tiff_with_entry(3, 1, 6)), 6);
  EXPECT_EQ(tiff_orientation_tag(tiff_with_entry(4, 1, 7)), 7);
  EXPECT_EQ(tiff_orientation_tag(tiff_with_entry(1, 1, 5)), 5);
  EXPECT_EQ(tiff_orientation_tag(tiff_with_entry(3, 0, 6)), std::nullopt);
  EXPECT_EQ(tiff_orientation_tag(tiff_with_entry(2, 1, 6)), std::nullopt);  // ASCII
  // Cut inside the entry, or not TIFF at all.
  EXPECT_EQ(tiff_orientation_tag(tiff_with_entry(3, 1, 6).substr(0, 15)), std::nullopt);
  EXPECT_EQ(tiff_orientation_tag("XX*\0\x08\0\0\0"), std::nullopt);
  // A directory offset far past the end.
  EXPECT_EQ(tiff_orientation_tag(std::string("MM\0*\xFF\xFF\xFF\xF0", 8)), std::nullopt);
}

TEST(PictureProbe, HeadersCutShortAreLeftToTheTool) {
  TempDir dir;
  const std::string whole = dir.file("whole.jpg");
  ffmpeg_picture(whole, "640x480");
  const std::string bytes = testing::read_file(whole);
  const std::string png = dir.file("whole.png");
  ffmpeg_picture(png, "640x480");
  const std::string png_bytes = testing::read_file(png);
  for (const auto& [name, content] :
       {std::pair{"cut.jpg", bytes.substr(0, bytes.size() / 2)}, std::pair{"cut-header.jpg", bytes.substr(0, 200)},
        std::pair{"cut.png", png_bytes.substr(0, png_bytes.size() / 2)},
        std::pair{"cut-header.png", png_bytes.substr(0, 40)}}) {
    SCOPED_TRACE(name);
    const std::string path = dir.file(name);
    testing::write_file(path, content);
    const ProbeStep step = probe_media_file_without_tool(path, "image");
    EXPECT_FALSE(step.answer.has_value());
    // What a decode of it would cost is known from the header when it has one.
    EXPECT_GE(step.tool_cost_bytes, 640u * 480u);
  }
}

TEST(PictureProbe, APngIsLeftToTheTool) {
  TempDir dir;
  const std::string apng = dir.file("moving.png");
  // Five frames a second for 0.6 seconds make three frames, enough for a real animation. The
  // format is forced because the .png name would otherwise give a still.
  testing::ffmpeg_or_fail(
      {"-f", "lavfi", "-i", "testsrc2=size=32x32:rate=5:duration=0.6", "-plays", "0", "-f", "apng", apng});
  const auto header = read_png_header(testing::read_file(apng));
  ASSERT_TRUE(header.has_value());
  // This flag separates an animation from a still PNG, whose name and signature look the same.
  EXPECT_TRUE(header->animated);
  EXPECT_FALSE(probe_media_file_without_tool(apng, "image").answer.has_value());
  const ProbeResult r = probe_media_file(apng, "image");
  ASSERT_TRUE(r.is_ok()) << describe(r);
  EXPECT_EQ(r.probe(), probe_media_file_with_tool(apng, "image").probe());
}

TEST(PictureProbe, OnlyRegularFilesAreRead) {
  TempDir dir;
  const std::string fifo = dir.file("pipe.jpg");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opened without waiting for a writer, then refused by its type.
  EXPECT_FALSE(read_file_edges(fifo, kPictureHeadBytes, kPictureTailBytes).has_value());
  const std::string photo = dir.file("photo.jpg");
  ffmpeg_picture(photo, "64x48");
  // The photo is longer than 104 bytes, so both edges come back at full length. The size is that
  // of the whole file, not of the bytes read.
  const auto edges = read_file_edges(photo, 100, 4);
  ASSERT_TRUE(edges.has_value());
  EXPECT_EQ(edges->head.size(), 100u);
  EXPECT_EQ(edges->tail.size(), 4u);
  EXPECT_EQ(edges->size, std::filesystem::file_size(photo));
}

TEST(PictureProbe, PatternNamesAreLeftToTheTool) {
  TempDir dir;
  // Percent signs, asterisks, question marks and braces can make ffmpeg's image reader take a name
  // for a sequence or a glob, so such names are not settled by the header.
  for (const char* name : {"100%.jpg", "a*b.jpg", "what?.png", "{x}.png"}) {
    SCOPED_TRACE(name);
    const std::string path = dir.file(name);
    ffmpeg_picture(dir.file("p.png"), "24x16");
    if (std::string(name).ends_with(".jpg")) {
      ffmpeg_picture(path, "24x16", {"-f", "image2", "-c:v", "mjpeg"});
    } else {
      // A PNG gets its pattern name by renaming, so ffmpeg never sees that name as an output.
      std::filesystem::rename(dir.file("p.png"), path);
    }
    EXPECT_FALSE(probe_media_file_without_tool(path, "image").answer.has_value());
    // Declining the header route must not lose the picture: the normal probe still has to open the
    // file by its literal name.
    const ProbeResult r = probe_media_file(path, "image");
    ASSERT_TRUE(r.is_ok()) << describe(r);
    EXPECT_EQ(r.probe().width, 24u);
  }
}

}  // namespace
}  // namespace tessavolta
