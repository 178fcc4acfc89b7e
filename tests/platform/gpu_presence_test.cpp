/*
 * Checks that has_gpu_render_node() goes by the names in a directory: a missing or empty one has
 * no render node, and neither card0 nor by-path counts. Plain files serve as devices.
 */
#include "platform/gpu_presence.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.h"

namespace tessavolta::platform {
namespace {

using tessavolta::testing::TempDir;

TEST(GpuPresence, OnlyARenderNodeCounts) {
  TempDir dir("dri");
  EXPECT_FALSE(has_gpu_render_node(dir / "missing"));
  EXPECT_FALSE(has_gpu_render_node(dir.path()));
  std::ofstream(dir / "card0").put('x');  // a display-only device draws nothing itself
  std::ofstream(dir / "by-path").put('x');
  EXPECT_FALSE(has_gpu_render_node(dir.path()));
  std::ofstream(dir / "renderD128").put('x');
  EXPECT_TRUE(has_gpu_render_node(dir.path()));
}

}  // namespace
}  // namespace tessavolta::platform
