// A photo comes out as the camera held it on every export path: turned and
// mirrored by its orientation tag exactly once, framed for its upright
// size, and a transparent PNG shows the black canvas where it is clear.
// Real ffmpeg throughout.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/result.h"
#include "support/export_paths.h"
#include "support/fixtures.h"
#include "support/picture_files.h"
#include "support/requests.h"
#include "support/temp_dir.h"

namespace tessavolta {
namespace {

using namespace tessavolta::testing;

struct Photo {
  const char* name;
  std::uint32_t orientation;  // 0: the transparent PNG, no tag
};

const Photo kPhotos[] = {{"o1", 1}, {"o2", 2}, {"o3", 3}, {"o4", 4},       {"o5", 5},
                         {"o6", 6}, {"o7", 7}, {"o8", 8}, {"alpha_png", 0}};

struct Case {
  ExportPath path;
  Photo photo;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.path.name << "/" << c.photo.name; }

std::vector<Case> all_cases() {
  std::vector<Case> out;
  for (const ExportPath& p : {kSinglePassPath, kPiecesPath, kLosslessPath}) {
    for (const Photo& photo : kPhotos) out.push_back({p, photo});
  }
  return out;
}

class OrientedStills : public ::testing::TestWithParam<Case> {
 protected:
  TempDir dir{"oriented-stills"};
};

TEST_P(OrientedStills, ShowThePhotoUprightOnceOverBlack) {
  const Case& c = GetParam();
  const bool png = c.photo.orientation == 0;
  const std::filesystem::path photo = dir / (png ? "photo.png" : "photo.jpg");
  if (png) {
    write_transparent_photo(photo);
  } else {
    write_oriented_photo(photo, c.photo.orientation);
  }
  // The probe's stored size: rows as the file keeps them.
  const bool sideways = c.photo.orientation >= 5;
  ExportAssetInput a = asset("p", photo, "image", sideways ? 160 : 120, sideways ? 120 : 160);
  if (!png) a.orientation = static_cast<std::int32_t>(c.photo.orientation);

  // A slight move, so that the pieces draw the frames themselves.
  VideoSegmentInput s = visual("c", "p", 0, 1000);
  s.transform.mode = "kenBurns";
  s.transform.ken_burns = KenBurnsParamsInput{{1.0, 0.5, 0.5}, {1.02, 0.5, 0.5}, "linear"};
  const std::filesystem::path out = dir / "out.mp4";
  auto result = c.path.run(request("video_only", out, 1000, {s}, {}, {a}));
  ASSERT_TRUE(result.is_ok()) << result.failure().message;

  int w = 0, h = 0;
  const std::vector<unsigned char> frame = first_frame_rgb(out, w, h);
  ASSERT_EQ(w, 320);
  ASSERT_EQ(h, 180);
  const UprightMarks m = upright_marks(frame, w, h);
  // Framed for the size the decoder hands over: a round circle.
  EXPECT_NEAR(m.circle_aspect, 1.0, 0.02);
  // Upright: the marker above the circle; mirrored tags undone, so it is on
  // the left as the camera saw it.
  ASSERT_GE(m.marker_x, 0) << "no marker in the frame";
  EXPECT_LT(m.marker_y, m.circle_y - 30);
  EXPECT_LT(m.marker_x, m.circle_x - 10);
  // What transparency hides stays hidden: the canvas shows black there.
  EXPECT_LT(m.orange_pixels, 20u);
}

INSTANTIATE_TEST_SUITE_P(EveryPath, OrientedStills, ::testing::ValuesIn(all_cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.path.name) + "_" + info.param.photo.name;
                         });

}  // namespace
}  // namespace tessavolta
