#include "platform/plugins/key_value_store.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace tessavolta::platform {
namespace {
using testing::read_file;
using testing::TempDir;
using testing::write_file;

TEST(KeyValueStore, DefaultsThenSavedValuesSurviveARestart) {
  TempDir dir;
  nlohmann::json defaults = {{"settings", {{"recentProjects", nlohmann::json::array()}}}};
  {
    KeyValueStores stores(dir / "data");
    stores.load("app-settings.json", defaults, true);
    EXPECT_EQ(stores.get("app-settings.json", "settings"), defaults["settings"]);
    EXPECT_EQ(stores.get("app-settings.json", "other"), std::nullopt);
    stores.set("app-settings.json", "settings", {{"recentProjects", {"/p/a.slideshow.json"}}});
  }
  KeyValueStores next_run(dir / "data");
  next_run.load("app-settings.json", defaults, true);
  EXPECT_EQ(next_run.get("app-settings.json", "settings")->at("recentProjects")[0], "/p/a.slideshow.json");
}

TEST(KeyValueStore, WithoutAutoSaveOnlySaveWrites) {
  TempDir dir;
  KeyValueStores stores(dir.path());
  stores.load("s.json", nullptr, false);
  stores.set("s.json", "k", 1);
  EXPECT_FALSE(std::filesystem::exists(dir / "s.json"));
  stores.save("s.json");
  EXPECT_EQ(nlohmann::json::parse(read_file(dir / "s.json")), (nlohmann::json{{"k", 1}}));
}

TEST(KeyValueStore, RefusesBadNamesCorruptFilesAndUnloadedStores) {
  TempDir dir;
  KeyValueStores stores(dir.path());
  for (const char* name : {"", ".", "..", "../x.json", "a/b.json"}) {
    EXPECT_THROW(stores.load(name, nullptr, true), std::runtime_error) << name;
  }
  write_file(dir / "broken.json", "{not json");
  EXPECT_THROW(stores.load("broken.json", nullptr, true), std::runtime_error);
  write_file(dir / "list.json", "[1,2]");
  EXPECT_THROW(stores.load("list.json", nullptr, true), std::runtime_error);
  EXPECT_EQ(read_file(dir / "broken.json"), "{not json");
  EXPECT_THROW(stores.get("never-loaded.json", "k"), std::runtime_error);
}

}  // namespace
}  // namespace tessavolta::platform
