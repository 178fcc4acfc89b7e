/*
 * Checks how the cost of decoding a picture is predicted from its header, and how that prediction
 * picks a reduced decode, groups pictures into runs and refuses files that are too large. Pure
 * arithmetic is checked with tables of numbers, while the claims about the decoder and about
 * stored formats are checked on small files that ffmpeg writes into a temporary directory. The
 * import cases patch the size fields of tiny pictures, so huge dimensions reach the probe without
 * huge files.
 */
#include "probe/picture_cost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "probe/ffprobe.h"
#include "support/files.h"
#include "support/media_tools.h"
#include "support/temp_dir.h"

namespace tessavolta {
namespace {

namespace t = tessavolta::testing;

// A reduction of k divides both sides by 2 to the k, and both must still cover the need. 4000 x
// 3000 for 1920 x 1440 gives 1, because half is 2000 x 1500 and a quarter is only 1000 wide. A
// need of 1501 rows already rules out the half size. A needed side of 0 sets no demand, and a
// picture with a zero side gets 0.
TEST(PictureReduction, LargestReductionThatKeepsEveryPixelNeeded) {
  const struct {
    std::uint32_t width, height, need_width, need_height;
    int reduction;
  } cases[] = {
      {4000, 3000, 1920, 1440, 1},  {4000, 3000, 1920, 1501, 0}, {4000, 3000, 500, 375, 3},
      {4000, 3000, 501, 0, 2},      {4001, 3001, 500, 375, 3},   {793, 600, 100, 0, 2},
      {800, 600, 100, 0, 3},        {3000, 4000, 1440, 1920, 1}, {12000, 8400, 1920, 1344, 2},
      {12000, 8400, 3840, 2688, 1}, {100, 100, 0, 0, 3},         {0, 100, 10, 10, 0},
      {300, 200, 600, 0, 0},
  };
  // 793 for 100 shows the rounding: 793 / 8 is 99.125, which counts as 99, so the answer is 2,
  // while 800 / 8 is exactly 100 and allows 3.
  for (const auto& c : cases) {
    EXPECT_EQ(picture_reduction(c.width, c.height, c.need_width, c.need_height), c.reduction)
        << c.width << "x" << c.height << " for " << c.need_width << "x" << c.need_height;
  }
}

// The rule's bound against the decoder itself: a reduced decode is never
// smaller than reduced_side, whichever way the decoder rounds the side.
TEST(PictureReduction, TheDecoderGivesAtLeastTheReducedSides) {
  const t::TempDir dir;
  for (const auto& [w, h] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{
           {793, 600}, {799, 601}, {803, 605}, {1004, 1007}, {17, 9}}) {
    const std::string jpeg = dir.file(std::to_string(w) + "x" + std::to_string(h) + ".jpg");
    t::make_still(jpeg, static_cast<int>(w), static_cast<int>(h));
    for (int k = 1; k <= kLargestPictureReduction; ++k) {
      const std::string png = dir.file("reduced.png");
      // The output name is the same for each k, so -y is there to let a pass replace the picture
      // of the pass before.
      t::ffmpeg_or_fail({"-y", "-lowres", std::to_string(k), "-i", jpeg, "-frames:v", "1", png});
      const auto decoded = read_stored_picture(png);
      ASSERT_TRUE(decoded.has_value());
      EXPECT_GE(decoded->width, reduced_side(w, k)) << w << " at 1/" << (1 << k);
      EXPECT_GE(decoded->height, reduced_side(h, k)) << h << " at 1/" << (1 << k);
      // The upper bound keeps reduced_side close as well as low: a decoder that rounds up may
      // exceed it by one pixel, no more.
      EXPECT_LE(decoded->width, reduced_side(w, k) + 1) << w << " at 1/" << (1 << k);
    }
  }
}

TEST(StoredPicture, HeaderTellsTheSizeAndWhatAPixelTakes) {
  const t::TempDir dir;
  const struct {
    std::string name;
    std::vector<std::string> encode;  // the options of the file's encode
    // Width, height, bytes a decode takes per pixel, whether it is a JPEG, whether it has alpha.
    // The opaque PNG figures are the stored bytes per pixel plus 4: rgb24 gives 3 + 4 = 7 and
    // rgb48be gives 6 + 4 = 10.
    StoredPicture expected;
  } cases[] = {
      {"photo.jpg", {}, {640, 480, 6, true, false}},
      {"rgb.png", {"-pix_fmt", "rgb24"}, {640, 480, 7, false, false}},
      {"grey.png", {"-pix_fmt", "gray"}, {640, 480, 5, false, false}},
      {"deep.png", {"-pix_fmt", "rgb48be"}, {640, 480, 10, false, false}},
      // Laid over black: three more RGBA copies.
      {"rgba.png", {"-pix_fmt", "rgba"}, {640, 480, 16, false, true}},
      {"grey-alpha.png", {"-pix_fmt", "ya8"}, {640, 480, 14, false, true}},
  };
  for (const auto& c : cases) {
    const std::string path = dir.file(c.name);
    std::vector<std::string> args = {"-y", "-f", "lavfi", "-i", "color=c=0x336699:s=640x480", "-frames:v", "1"};
    args.insert(args.end(), c.encode.begin(), c.encode.end());
    args.push_back(path);
    t::ffmpeg_or_fail(args);
    // An empty result compares unequal to a plain value, so an unreadable file fails here without
    // a separate check.
    EXPECT_EQ(read_stored_picture(path), c.expected) << c.name;
    EXPECT_EQ(picture_file_alpha(path), c.expected.alpha) << c.name;
  }
  EXPECT_FALSE(read_stored_picture(dir.file("missing.png")).has_value());
  // A path that names a directory gives no value, just like a missing file.
  EXPECT_FALSE(read_stored_picture(dir.str()).has_value());
}

TEST(StoredPicture, OnlyAJpegCostsLessDecodedReduced) {
  const StoredPicture jpeg{12000, 8400, 6, true, false};
  const StoredPicture png{12000, 8400, 7, false, false};
  EXPECT_EQ(decode_cost_bytes(jpeg, 0), 12000ull * 8400 * 6);
  // Reduction 2 quarters each side, 12000 to 3000 and 8400 to 2100, so the cost falls to a
  // sixteenth; the PNG below keeps its full cost at the same reduction.
  EXPECT_EQ(decode_cost_bytes(jpeg, 2), 3000ull * 2100 * 6);
  EXPECT_EQ(decode_cost_bytes(png, 2), 12000ull * 8400 * 7);
}

TEST(PictureRuns, RunsAreCutByWhatTheirPicturesCost) {
  constexpr std::uint64_t MB = 1ull << 20;
  // The base is charged once per run, which leaves 100 MB for the pictures. With costs of 40 MB
  // two fit and a third would make 120, giving 2, 2, 1. Two of 50 MB fill the budget exactly and
  // still share a run.
  const std::uint64_t budget = kPictureRunBaseBytes + 100 * MB;
  const struct {
    std::vector<std::uint64_t> costs;
    std::size_t most;
    std::vector<std::size_t> runs;
  } cases[] = {
      {{}, 12, {}},
      {{10 * MB, 10 * MB, 10 * MB}, 12, {3}},
      {{10 * MB, 10 * MB, 10 * MB}, 2, {2, 1}},
      {{40 * MB, 40 * MB, 40 * MB, 40 * MB, 40 * MB}, 12, {2, 2, 1}},
      {{50 * MB, 50 * MB, 1 * MB}, 12, {2, 1}},
      // Larger than the budget: alone, and the next starts a new run.
      {{1 * MB, 500 * MB, 1 * MB, 1 * MB}, 12, {1, 1, 2}},
      {{500 * MB, 500 * MB}, 12, {1, 1}},
  };
  for (const auto& c : cases) EXPECT_EQ(picture_runs(c.costs, budget, c.most), c.runs);
  EXPECT_EQ(picture_run_cost({10 * MB, 20 * MB}), kPictureRunBaseBytes + 30 * MB);
}

// A copy of a real picture whose header states another size: what a decode
// would cost is read from the header alone, so the file need not be big.
std::string with_stated_size(const std::string& bytes, bool png, std::uint32_t width, std::uint32_t height) {
  std::string out = bytes;
  // Both formats store these numbers with the high byte first.
  const auto put16 = [&](std::size_t at, std::uint32_t v) {
    out[at] = static_cast<char>(v >> 8);
    out[at + 1] = static_cast<char>(v);
  };
  // In a PNG the width starts at byte 16, after the 8-byte signature and the length and type of
  // the first chunk. It has 32 bits, written here as two halves.
  if (png) {
    put16(16, width >> 16);
    put16(18, width);
    put16(20, height >> 16);
    put16(22, height);
    return out;
  }
  // The marker FF C0 opens a baseline frame header, so the JPEG passed in must be baseline. Two
  // marker bytes, two of length and one of precision put the height at 5, ahead of the width at 7.
  // Each has 16 bits, so a side above 65535 cannot be stated.
  const std::size_t frame = out.find("\xFF\xC0");
  put16(frame + 5, height);
  put16(frame + 7, width);
  return out;
}

TEST(PictureImport, APictureTooLargeToDecodeWithinTheBudgetIsRefusedNamingItsSize) {
  const t::TempDir dir;
  t::make_still(dir.file("small.png"), 64, 48, {"0x336699"});
  t::make_still(dir.file("small.jpg"), 64, 48, {"0x336699"});
  const std::string png = t::read_file(dir.file("small.png"));
  const std::string jpeg = t::read_file(dir.file("small.jpg"));
  const struct {
    std::string name;
    bool png;
    std::uint32_t width, height;
    std::string refusal;  // empty: imported
  } cases[] = {
      {"scan.png", true, 30000, 30000,
       "This picture is 30000 \u00D7 30000 pixels (900 megapixels): larger than the app can open."},
      {"wide.png", true, 21000, 21000,
       "This picture is 21000 \u00D7 21000 pixels (441 megapixels): larger than the app can open."},
      {"square.png", true, 20000, 20000, ""},
      {"panorama.jpg", false, 65000, 9000,
       "This picture is 65000 \u00D7 9000 pixels (585 megapixels): larger than the app can open."},
      {"big.png", true, 16000, 16000, ""},
      {"big.jpg", false, 12000, 8400, ""},
  };
  for (const auto& c : cases) {
    const std::string path = dir.file(c.name);
    // The pixel data stays that of the 64 x 48 picture; just the stated size changes. Among the
    // PNG cases 400 megapixels pass and 441 do not, so the limit lies between them.
    t::write_file(path, with_stated_size(c.png ? png : jpeg, c.png, c.width, c.height));
    const ProbeResult result = probe_media_file(path, "image");
    if (c.refusal.empty()) {
      ASSERT_TRUE(result.is_ok()) << c.name << ": " << result.error().message;
      EXPECT_EQ(result.probe().width, c.width) << c.name;
      continue;
    }
    ASSERT_FALSE(result.is_ok()) << c.name;
    EXPECT_EQ(result.error().code, ProbeErrorCode::TooLarge) << c.name;
    EXPECT_EQ(result.error().message, c.refusal) << c.name;
  }
}

}  // namespace
}  // namespace tessavolta
