/*
 * Checks two helpers behind file dialogs: with_filter_extension, which completes a saved path from
 * the filter, and scripted_dialog_response, which takes a dialog's answer from a JSON file instead
 * of a user. The scripted test sets the environment variable naming that file and clears it before
 * its last check.
 */
#include "platform/plugins/dialog_responses.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace tessavolta::platform {
namespace {

TEST(SaveDialogPaths, AddTheFilterExtensionWhenMissing) {
  std::vector<FileFilterSpec> project{{"Tessavolta Project", {"slideshow.json"}}};
  EXPECT_EQ(with_filter_extension("/p/show", project), "/p/show.slideshow.json");
  EXPECT_EQ(with_filter_extension("/p/show.SLIDESHOW.JSON", project), "/p/show.SLIDESHOW.JSON");
  // Only the whole filter extension counts; ".json" alone is not "slideshow.json", so the full one
  // is appended after it.
  EXPECT_EQ(with_filter_extension("/p/show.json", project), "/p/show.json.slideshow.json");
  EXPECT_EQ(with_filter_extension("/p/out.mp4", {}), "/p/out.mp4");
  EXPECT_EQ(with_filter_extension("/p.x/out", {{"MP4 Video", {"mp4"}}}), "/p.x/out.mp4");
}

TEST(ScriptedDialogs, OnlyUnderAutomationAndWithTheVariable) {
  testing::TempDir dir;
  testing::write_file(dir / "answers.json", R"({"open": ["/a", "/b"]})");
  ::setenv(kDialogResponsesVariable, (dir / "answers.json").c_str(), 1);
  EXPECT_EQ(scripted_dialog_response(false, "open"), std::nullopt);
  EXPECT_EQ(scripted_dialog_response(true, "open"), (nlohmann::json{"/a", "/b"}));
  EXPECT_EQ(scripted_dialog_response(true, "save"), nlohmann::json());  // left out: cancelled
  // Broken JSON must throw, not pass for a cancelled dialog.
  testing::write_file(dir / "answers.json", "oops");
  EXPECT_THROW(scripted_dialog_response(true, "open"), std::runtime_error);
  ::unsetenv(kDialogResponsesVariable);
  EXPECT_EQ(scripted_dialog_response(true, "open"), std::nullopt);
}

}  // namespace
}  // namespace tessavolta::platform
