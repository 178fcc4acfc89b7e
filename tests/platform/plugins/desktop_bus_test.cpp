#include "platform/plugins/desktop_bus.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "support/environment.h"
#include "support/test_support.h"

namespace tessavolta::platform {
namespace {
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_file;

// A desktop where nothing answers: no session bus to reach a file manager
// on, and no application registered to open a folder. It runs in a child
// process: the desktop library keeps the folders it first read for the rest
// of the process, and the other tests need the real ones.
TEST(RevealInFileManager, SaysInPlainWordsThatNoFileManagerAnsweredAndNamesTheFolder) {
  TempDir dir;
  std::filesystem::create_directories(dir / "Videos");
  write_file(dir / "Videos" / "trip.mp4", "x");
  const std::string folder = (dir / "Videos").string();
  const auto reveal_where_nothing_answers = [&] {
    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir / "no-bus").string());
    ScopedEnv data_home("XDG_DATA_HOME", (dir / "data").string());
    ScopedEnv data_dirs("XDG_DATA_DIRS", (dir / "data").string());
    ScopedEnv config_home("XDG_CONFIG_HOME", (dir / "config").string());
    ScopedEnv config_dirs("XDG_CONFIG_DIRS", (dir / "config").string());
    try {
      reveal_in_file_manager({folder + "/trip.mp4"});
    } catch (const std::runtime_error& error) {
      std::fprintf(stderr, "[%s]", error.what());
      std::_Exit(0);
    }
    std::_Exit(1);
  };
  EXPECT_EXIT(reveal_where_nothing_answers(), ::testing::ExitedWithCode(0),
              "\\[No file manager answered\\. The file is in the folder " + folder + "\\.\\]");
}

TEST(RevealInFileManager, NoFileManagerMessageNamesTheFolder) {
  EXPECT_EQ(no_file_manager_message("/home/u/Videos"),
            "No file manager answered. The file is in the folder /home/u/Videos.");
}

}  // namespace
}  // namespace tessavolta::platform
