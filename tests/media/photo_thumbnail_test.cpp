/*
 * Tests the making of small JPEG stills from photos, from the plain rules up to real ffmpeg runs.
 * The rule tests check the reduced decode, the still's file name and the argument list without
 * starting a tool. The fixture tests point TMPDIR at a folder of their own, hand photos to
 * extract_photo_thumbnails and examine the stills by their stored size or their decoded pixels.
 * Where a still cannot show how it was made, the tool trace is captured from stderr and its run
 * lines are searched.
 */
#include "media/photo_thumbnail.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "support/environment.h"
#include "support/files.h"
#include "support/media_tools.h"
#include "support/picture_files.h"
#include "support/temp_dir.h"
#include "process/tool_trace.h"

namespace tessavolta {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// The default 0 x 0 serves as the answer for a file that is not a JPEG; the defaulted comparison
// lets EXPECT_EQ compare both sides at once.
struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

// Gives the size of the first stream, or 0 x 0 if ffprobe gives no usable report or the codec is
// not mjpeg. A match with a real size therefore also proves that the still is a JPEG. The size is
// the stored one, before any orientation tag is applied.
Size jpeg_size(const std::string& path) {
  const auto report = testing::ffprobe_report(path);
  if (!report.is_object() || report["streams"].empty() || report["streams"][0]["codec_name"] != "mjpeg") return {};
  return {report["streams"][0]["width"].get<int>(), report["streams"][0]["height"].get<int>()};
}

// A copy of a JPEG with an EXIF block whose orientation tag is `orientation`
// (6: the camera was turned a quarter clockwise).
void add_exif_orientation(const std::string& from, const std::string& to, int orientation) {
  const std::string jpeg = testing::read_file(from);
  // The explicit lengths here and below are needed because the strings hold NUL bytes, at which a
  // plain literal would be cut. "MM" makes every number in the block big-endian, and the final 8
  // is the offset of the entry list, right after this header.
  std::string tiff = std::string("MM\0*\0\0\0\x08", 8);
  tiff += std::string("\0\x01", 2);                    // one entry
  tiff += std::string("\x01\x12\0\x03\0\0\0\x01", 8);  // orientation, SHORT, 1
  // The two-byte value sits at the front of a four-byte field, so orientation 6 is written as 00
  // 06 00 00.
  tiff += std::string("\0", 1) + static_cast<char>(orientation) + std::string("\0\0", 2);
  tiff += std::string("\0\0\0\0", 4);  // no next IFD
  const std::string payload = std::string("Exif\0\0", 6) + tiff;
  // The segment's length counts its own two bytes but not the marker. The payload is 6 + 26 = 32
  // bytes, so the length is 34, written as 00 22.
  const std::size_t length = payload.size() + 2;
  std::string app1 = "\xFF\xE1";
  app1 += static_cast<char>(length >> 8);
  app1 += static_cast<char>(length & 0xFF);
  // The new segment goes right after the two-byte start marker; the rest of the JPEG follows
  // unchanged.
  testing::write_file(to, jpeg.substr(0, 2) + app1 + payload + jpeg.substr(2));
}

class PhotoThumbnails : public ::testing::Test {
 protected:
  PhotoThumbnails() : tmpdir_("TMPDIR", tmp_.str()) {}

  // Must match the folder name the thumbnail code builds under TMPDIR, effective user id included;
  // the tests look there for the stills and for leftovers.
  std::string preview_dir() const { return tmp_.file("slideshow-preview-" + std::to_string(::geteuid())); }

  TempDir media_;
  // Declared before `tmpdir_`, whose initializer uses its path. Members are destroyed in reverse
  // order, so the variable's guard also goes before the folder.
  TempDir tmp_;
  ScopedEnv tmpdir_;
};

TEST(PhotoThumbnailRules, ReducedDecodeKeepsAtLeastTheLongEdge) {
  // Each step of the factor halves the picture, up to three times, as long as the long side stays
  // at or above the edge. 4000 gives 2000, 1000, 500: an edge of 480 allows 3, 501 only 2, 1280
  // only 1 and 2001 none. 793 / 8 is just over 99, too small for 100, while 800 / 8 is exactly
  // enough. An unknown or zero side gives 0, the full decode.
  const struct {
    std::optional<int> width, height;
    int edge, factor;
  } cases[] = {
      {4000, 3000, 320, 3},  {4000, 3000, 480, 3},         {4000, 3000, 501, 2}, {4000, 3000, 1280, 1},
      {4000, 3000, 2001, 0}, {3000, 4000, 320, 3},         {792, 600, 100, 2},   {793, 600, 100, 2},
      {300, 200, 600, 0},    {std::nullopt, 3000, 320, 0}, {4000, 0, 320, 0},    {800, 600, 100, 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lowres_factor(c.width, c.height, c.edge), c.factor)
        << c.width.value_or(-1) << "x" << c.height.value_or(-1) << " for " << c.edge;
  }
}

TEST(PhotoThumbnailRules, NameCarriesPathSizeTimeAndEdge) {
  // The last three numbers are the size, the time and the edge as passed in, so a change in any of
  // them leads to another file. The whole name is pinned here, the number made from the path
  // included.
  EXPECT_EQ(photo_thumbnail_file_name("/tmp/clip.mp4", 1234, 5678, 320),
            "slideshow-thumbnail-15855394310202783480-1234-5678-320.jpg");
}

TEST(PhotoThumbnailRules, OneRunDecodesEveryPhotoReducedAndScalesEach) {
  const PhotoThumbnailItem a{"/p/a.jpg", 4000, 3000};
  // "%03d" would be a number pattern to ffmpeg's image2 reader; `-pattern_type none` in the
  // expected arguments keeps it a plain name. The size is unknown, so no `-lowres` is expected for
  // this input.
  const PhotoThumbnailItem b{"/p/b%03d.png", std::nullopt, std::nullopt};
  const std::vector<std::string> args = photo_thumbnail_arguments({{&a, "/o/a.jpg"}, {&b, "/o/b.jpg"}}, 320);
  // The longer side is set to the edge or to its own length, whichever is less, so a small photo
  // is not enlarged; -1 lets ffmpeg work out the other side from the ratio. The inner quotes keep
  // the commas from being read as breaks between filters.
  const std::string scale = "scale=w='if(gte(iw,ih),min(320,iw),-1)':h='if(gte(iw,ih),-1,min(320,ih))':flags=area";
  // The order is part of the meaning: ffmpeg applies options to the next file named, so those
  // before an `-i` belong to that input and those before an output to that output. `0:v:0` and
  // `1:v:0` tie each output to its own input.
  const std::vector<std::string> expected = {
      "-hide_banner",
      "-loglevel",
      "error",
      "-y",
      "-filter_threads",
      "1",
      "-threads",
      "1",
      "-lowres",
      "3",
      "-f",
      "image2",
      "-pattern_type",
      "none",
      "-i",
      "/p/a.jpg",
      "-threads",
      "1",
      "-f",
      "image2",
      "-pattern_type",
      "none",
      "-i",
      "/p/b%03d.png",
      "-map",
      "0:v:0",
      "-frames:v",
      "1",
      "-vf",
      scale,
      "-threads",
      "1",
      "-q:v",
      "3",
      "/o/a.jpg",
      "-map",
      "1:v:0",
      "-frames:v",
      "1",
      "-vf",
      "format=rgba,premultiply=inplace=1," + scale,  // a PNG may be transparent
      "-threads",
      "1",
      "-q:v",
      "3",
      "/o/b.jpg",
  };
  EXPECT_EQ(args, expected);
}

TEST_F(PhotoThumbnails, StillsAreSmallUprightJpegsOfTheirPhotos) {
  const std::string landscape = media_.file("landscape.jpg");
  const std::string portrait = media_.file("portrait.jpg");
  const std::string turned = media_.file("turned.jpg");
  const std::string small = media_.file("small-%03d.png");
  testing::make_still(landscape, 800, 600);
  testing::make_still(portrait, 600, 800);
  add_exif_orientation(landscape, turned, 6);
  testing::make_still(small, 60, 40);

  // The long side becomes 100 and the other follows: 800 x 600 gives 100 x 75. The turned photo is
  // stored as 800 x 600 but shown as 600 x 800, so its still must be 75 x 100 in its own pixels.
  const struct {
    std::string path;
    std::optional<int> width, height;
    Size expected;
  } cases[] = {
      {landscape, 800, 600, {100, 75}},
      {portrait, 600, 800, {75, 100}},
      {turned, 800, 600, {75, 100}},                  // stood upright by its orientation tag
      {small, std::nullopt, std::nullopt, {60, 40}},  // never enlarged
  };
  std::vector<PhotoThumbnailItem> items;
  for (const auto& c : cases) items.push_back({c.path, c.width, c.height});
  const auto results = extract_photo_thumbnails(items, 100);
  // Fatal, because the loop below uses the same index for results and cases.
  ASSERT_EQ(results.size(), std::size(cases));
  for (std::size_t i = 0; i < results.size(); ++i) {
    ASSERT_TRUE(results[i].is_ok()) << cases[i].path << ": " << results[i].error().message;
    EXPECT_EQ(std::filesystem::path(results[i].path()).parent_path(), preview_dir());
    EXPECT_EQ(jpeg_size(results[i].path()), cases[i].expected) << cases[i].path;
  }
  // Only the stills are left: no partial file of the run.
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(preview_dir())) ++files;
  EXPECT_EQ(files, std::size(cases));
}

// The runs a call started, from the tool trace: each run's count of inputs.
std::vector<std::size_t> inputs_per_run(const std::string& trace) {
  std::vector<std::size_t> runs;
  std::size_t at = 0;
  while ((at = trace.find("] run: ", at)) != std::string::npos) {
    // If the last line has no newline, `end` is npos: substr then takes the rest, and the next
    // search from npos finds nothing, which ends the loop.
    const std::size_t end = trace.find('\n', at);
    const std::string line = trace.substr(at, end - at);
    std::size_t inputs = 0;
    // Moving on by one character still finds a second " -i " that shares its space with the first.
    for (std::size_t i = line.find(" -i "); i != std::string::npos; i = line.find(" -i ", i + 1)) ++inputs;
    runs.push_back(inputs);
    at = end;
  }
  return runs;
}

// Every decoded picture of a run is held until the run ends: big pictures
// go in shorter runs, as many as their decodes fit the budget, and one too
// large to share a run goes alone.
TEST_F(PhotoThumbnails, RunsAreCutSoThatTheirPicturesFitTheBudget) {
  std::vector<PhotoThumbnailItem> items;
  for (int i = 0; i < 5; ++i) {
    const std::string png = media_.file("scan-" + std::to_string(i) + ".png");
    testing::make_still(png, 1000, 1000, {testing::grey(40 * i)});
    items.push_back({png, std::nullopt, std::nullopt});
  }
  // The pictures all have the same dimensions, so one cost serves for all five. Factor 0 is the
  // full decode.
  const std::uint64_t one = decode_cost_bytes(*read_stored_picture(items[0].path), 0);
  // The base is counted once for a run and `one` for each picture in it. Room for two and a half
  // pictures means two at a time, so five go as 2, 2, 1. With room for only half a picture, each
  // one still gets a run of its own.
  const struct {
    std::uint64_t budget;
    std::vector<std::size_t> runs;
  } cases[] = {
      {kPictureRunBaseBytes + 5 * one, {5}},
      {kPictureRunBaseBytes + 2 * one + one / 2, {2, 2, 1}},
      {kPictureRunBaseBytes + one / 2, {1, 1, 1, 1, 1}},
  };
  int edge = 40;
  for (const auto& c : cases) {
    CostGate gate(c.budget);
    const ScopedEnv trace(kDebugToolsVariable, "1");
    ::testing::internal::CaptureStderr();
    // A new edge each time: no still of an earlier case is reused.
    const auto results = extract_photo_thumbnails(items, ++edge, gate);
    // The capture must end before the fatal assertion below: leaving the test with it still open
    // would break the next capture, as gtest allows one at a time.
    const std::string lines = ::testing::internal::GetCapturedStderr();
    for (const auto& r : results) ASSERT_TRUE(r.is_ok()) << r.error().message;
    EXPECT_EQ(inputs_per_run(lines), c.runs) << lines;
  }
}

// The size the picture's own header states picks the reduced decode when
// the caller knows none.
TEST_F(PhotoThumbnails, TheHeaderOfAPhotoOfUnknownSizePicksTheReducedDecode) {
  const std::string photo = media_.file("photo.jpg");
  testing::make_still(photo, 1600, 1200);
  const ScopedEnv trace(kDebugToolsVariable, "1");
  ::testing::internal::CaptureStderr();
  const auto results = extract_photo_thumbnails({{photo, std::nullopt, std::nullopt}}, 100);
  const std::string lines = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(results[0].is_ok()) << results[0].error().message;
  // 1600 / 8 is 200, still at least 100, so the strongest reduction is expected although the
  // caller gave no size.
  EXPECT_NE(lines.find(" -lowres 3 "), std::string::npos) << lines;
  EXPECT_EQ(jpeg_size(results[0].path()), (Size{100, 75}));
}

TEST_F(PhotoThumbnails, MadeStillsAreReusedUntilThePhotoChanges) {
  const std::string photo = media_.file("photo.jpg");
  testing::make_still(photo, 320, 240);
  const auto first = extract_photo_thumbnails({{photo, 320, 240}}, 64);
  ASSERT_TRUE(first[0].is_ok()) << first[0].error().message;
  {
    // No ffmpeg at all: an unchanged photo is answered from its still.
    ScopedEnv no_tool("SLIDESHOW_FFMPEG_PATH", media_.file("no-such-ffmpeg"));
    const auto again = extract_photo_thumbnails({{photo, 320, 240}}, 64);
    ASSERT_TRUE(again[0].is_ok()) << again[0].error().message;
    // The same path must come back, not merely some still of the right size.
    EXPECT_EQ(again[0].path(), first[0].path());
    // Another long edge is another still.
    EXPECT_FALSE(extract_photo_thumbnails({{photo, 320, 240}}, 128)[0].is_ok());
  }
  // The photo is replaced by one of another size: a new still shows it.
  testing::make_still(photo, 240, 320);
  const auto changed = extract_photo_thumbnails({{photo, 240, 320}}, 64);
  ASSERT_TRUE(changed[0].is_ok()) << changed[0].error().message;
  // The photo keeps its path, so the new name has to come from what changed in the file itself.
  EXPECT_NE(changed[0].path(), first[0].path());
  EXPECT_EQ(jpeg_size(changed[0].path()), (Size{48, 64}));
}

TEST_F(PhotoThumbnails, ABadPhotoFailsAloneInItsBatch) {
  const std::string good1 = media_.file("good1.jpg");
  const std::string bad = media_.file("bad.jpg");
  const std::string good2 = media_.file("good2.jpg");
  testing::make_still(good1, 200, 100);
  testing::make_still(good2, 100, 200);
  testing::write_file(bad, "not a picture at all");
  const std::string missing = media_.file("missing.jpg");
  // Results are checked by position, so each failure must stay in its own slot. The bad file
  // exists and is given a believable size, so it is refused only by ffmpeg; the missing file and
  // the folder get codes of their own.
  const auto results = extract_photo_thumbnails({{good1, 200, 100},
                                                 {bad, 200, 100},
                                                 {missing, 200, 100},
                                                 {good2, 100, 200},
                                                 {media_.str(), std::nullopt, std::nullopt}},
                                                50);
  ASSERT_EQ(results.size(), 5u);
  ASSERT_TRUE(results[0].is_ok()) << results[0].error().message;
  EXPECT_EQ(jpeg_size(results[0].path()), (Size{50, 25}));
  ASSERT_FALSE(results[1].is_ok());
  EXPECT_EQ(results[1].error().code, PreviewErrorCode::FfmpegFailed);
  // The message must name the photo at fault, since a run may hold several.
  EXPECT_NE(results[1].error().message.find(bad), std::string::npos) << results[1].error().message;
  ASSERT_FALSE(results[2].is_ok());
  EXPECT_EQ(results[2].error().code, PreviewErrorCode::NotFound);
  ASSERT_TRUE(results[3].is_ok()) << results[3].error().message;
  EXPECT_EQ(jpeg_size(results[3].path()), (Size{25, 50}));
  ASSERT_FALSE(results[4].is_ok());
  EXPECT_EQ(results[4].error().code, PreviewErrorCode::Unreadable);
}

// Every orientation, mirrored ones included, and a transparent PNG: the
// still shows the photo as the camera held it, its clear parts black.
TEST_F(PhotoThumbnails, StillsShowEveryOrientationUprightOverBlack) {
  std::vector<PhotoThumbnailItem> items;
  for (std::uint32_t o = 1; o <= 8; ++o) {
    const std::string photo = media_.file("o" + std::to_string(o) + ".jpg");
    testing::write_oriented_photo(photo, o);
    // Orientations 5 to 8 swap the sides, so an upright picture of 120 x 160 is stored as 160 x
    // 120, and that stored size is what the item carries.
    const bool sideways = o >= 5;
    items.push_back({photo, sideways ? 160 : 120, sideways ? 120 : 160});
  }
  const std::string clear = media_.file("clear.png");
  testing::write_transparent_photo(clear);
  items.push_back({clear, 120, 160});

  // The edge equals the upright photo's long side, so the stills keep the full 120 x 160 and the
  // distances below are in the photo's own pixels.
  const auto results = extract_photo_thumbnails(items, 160);
  ASSERT_EQ(results.size(), items.size());
  for (std::size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE(items[i].path);
    ASSERT_TRUE(results[i].is_ok()) << results[i].error().message;
    int w = 0, h = 0;
    const auto frame = testing::first_frame_rgb(results[i].path(), w, h);
    EXPECT_EQ(w, 120);
    EXPECT_EQ(h, 160);
    const testing::UprightMarks m = testing::upright_marks(frame, w, h);
    // A ratio of width to height near 1 shows that the picture was not stretched, as it would be
    // if the sides were swapped without turning the pixels.
    EXPECT_NEAR(m.circle_aspect, 1.0, 0.02);
    ASSERT_GE(m.marker_x, 0) << "no marker in the still";
    // The marker must lie above the circle and to its left. Testing both directions tells the
    // upright picture from its mirrored and turned forms.
    EXPECT_LT(m.marker_y, m.circle_y - 30);
    EXPECT_LT(m.marker_x, m.circle_x - 10);
    EXPECT_LT(m.orange_pixels, 20u);
  }
}

}  // namespace
}  // namespace tessavolta
