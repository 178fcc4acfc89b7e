#include "export/graph/still_alpha.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tessavolta
