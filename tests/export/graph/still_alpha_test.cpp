#include "export/graph/still_alpha.h"

#include <gtest/gtest.h>

#include "support/media_tools.h"
#include "support/temp_dir.h"

namespace tessavolta {
namespace {

TEST(StillAlpha, OnlyKindsThatCarryAlphaAreLaidOverBlack) {
  const struct {
    const char* path;
    bool alpha;
  } cases[] = {
      {"/m/logo.png", true},  {"/m/LOGO.PNG", true},       {"/m/a.webp", true},     {"/m/a.gif", true},
      {"/m/scan.tiff", true}, {"/m/scan.tif", true},       {"/m/photo.jpg", false}, {"/m/photo.JPEG", false},
      {"/m/noext", false},    {"/m.png/photo.jpg", false}, {"/m.png/noext", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(still_may_hold_alpha(c.path), c.alpha) << c.path;
    EXPECT_EQ(still_over_black_filters(c.path).has_value(), c.alpha) << c.path;
  }
  EXPECT_EQ(still_over_black_filters("/m/logo.png"), "format=rgba,premultiply=inplace=1");
}

// A PNG's header tells whether any pixel may be see-through: an opaque one
// is framed as a JPEG is, without three more copies of a big picture.
TEST(StillAlpha, APngWhoseHeaderSaysOpaqueIsNotLaidOverBlack) {
  const testing::TempDir dir;
  const struct {
    const char* name;
    const char* pix_fmt;
    bool over_black;
  } cases[] = {
      {"rgb.png", "rgb24", false},
      {"grey.png", "gray", false},
      {"rgba.png", "rgba", true},
      {"ya.png", "ya8", true},
  };
  for (const auto& c : cases) {
    const std::string path = dir.file(c.name);
    testing::ffmpeg_or_fail(
        {"-y", "-f", "lavfi", "-i", "color=c=0x336699:s=32x24", "-frames:v", "1", "-pix_fmt", c.pix_fmt, path});
    EXPECT_EQ(still_over_black_filters(path).has_value(), c.over_black) << c.name;
  }
}

}  // namespace
}  // namespace tessavolta
