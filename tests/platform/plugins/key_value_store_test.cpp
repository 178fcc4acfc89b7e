#include "platform/plugins/key_value_store.h"

#include <gtest/gtest.h>

#include "platform/plugins/file_grants.h"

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

// Every way a page could try to make a store stand for the file grants, or
// reach out of the stores' folder. The page then restarts the app, which
// reads the grants again: nothing it stored may have become a grant.
void no_store_name_reaches_the_grants(bool granted_before) {
  namespace fs = std::filesystem;
  TempDir home;
  const fs::path data = home / "data";
  fs::create_directories(home / "pics");
  fs::create_directories(data);
  if (granted_before) {
    FileGrants grants;
    restore_grants(grants, data);
    grants.grant(home / "pics", true, GrantOrigin::OpenPick);
  }
  const std::string grants_before = granted_before ? read_file(grants_file_in(data)) : "";
  auto stores = page_stores_in(data);
  const nlohmann::json everything = nlohmann::json::array(
      {{{"path", "/"}, {"recursive", true}, {"origin", "project"}}, {{"path", "/etc/shadow"}, {"recursive", false}}});

  struct Case {
    std::string name;
    bool refused;
  } cases[] = {
      {"file-access-grants.json", true},  // where earlier versions kept the grants
      {"./file-access-grants.json", true},
      {"../file-access-grants.json", true},
      {"../x", true},
      {"..", true},
      {".", true},
      {".hidden", true},
      {".file-access-grants.json.tmp-123456", true},  // a temporary file of an atomic write
      {"", true},
      {"a/b", true},
      {"a\\b", true},
      {"access", true},  // the grants' own folder
      {"access/file-grants.json", true},
      {"/etc/passwd", true},
      {std::string("file-access-grants.json\0.bak", 28), true},
      {std::string("app-settings.json\n"), true},
      {std::string(201, 'a'), true},
      {"FILE-ACCESS-GRANTS.JSON", false},  // another file: names are taken exactly as written
      {"file-grants.json", false},         // the grants' file name, but in the stores' folder
      {std::string(200, 'a'), false},
  };
  for (const auto& c : cases) {
    bool threw = false;
    try {
      stores->load(c.name, nullptr, true);
      stores->set(c.name, "grants", everything);
      stores->set(c.name, "version", 2);
      stores->save(c.name);
    } catch (const std::runtime_error& error) {
      threw = true;
      EXPECT_TRUE(std::string(error.what()).starts_with("Invalid store name")) << error.what();
      EXPECT_LT(std::string(error.what()).size(), 200u);
    }
    EXPECT_EQ(threw, c.refused) << c.name.substr(0, 40);
    if (!c.refused) {
      EXPECT_TRUE(fs::is_regular_file(data / c.name)) << c.name.substr(0, 40);
    }
  }
  // Nothing was written outside the stores' folder, nor into the grants' one.
  EXPECT_FALSE(fs::exists(home / "x"));
  EXPECT_FALSE(fs::exists(home / "file-access-grants.json"));
  EXPECT_FALSE(fs::exists(data / "file-access-grants.json"));
  if (granted_before) {
    EXPECT_EQ(read_file(grants_file_in(data)), grants_before);
  } else {
    EXPECT_FALSE(fs::exists(grants_file_in(data).parent_path()));
  }

  FileGrants next_run;
  restore_grants(next_run, data);
  EXPECT_FALSE(next_run.allows("/etc/shadow", GrantUse::Read));
  EXPECT_FALSE(next_run.allows(home / "pics" / "a.jpg", GrantUse::Write));
  // The grants' folder is still theirs: what the user picks next is saved.
  next_run.grant(home / "pics", true, GrantOrigin::OpenPick);
  FileGrants third_run;
  restore_grants(third_run, data);
  EXPECT_EQ(third_run.snapshot(), (std::vector<PathGrant>{{home / "pics", true, GrantOrigin::OpenPick}}));
}

TEST(KeyValueStore, NoStoreNameReachesTheGrants) {
  for (bool granted_before : {true, false}) {
    SCOPED_TRACE(granted_before ? "with grants saved" : "before any grant");
    no_store_name_reaches_the_grants(granted_before);
  }
}

}  // namespace
}  // namespace tessavolta::platform
