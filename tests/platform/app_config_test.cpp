/*
 * Checks the application context built from three embedded parts: the configuration, the main
 * window's grants and the page's assets. The first test pins configured values, the second turns
 * the configured patterns into an AssetScope and asks it about paths, and the last spoils one part
 * at a time and expects std::runtime_error.
 */
#include "platform/app_config.h"

#include <gtest/gtest.h>

#include "platform/access/asset_scope.h"

namespace tessavolta::platform {
namespace {

TEST(AppConfig, IdentityWindowScopeAndUpdater) {
  AppContext context = build_embedded_app_context();
  // A reference into the context, which must therefore stay alive for the whole test.
  const AppConfig& c = context.config;
  EXPECT_EQ(c.product_name, "Tessavolta");
  EXPECT_EQ(c.short_name, "tessavolta");
  // Compared with the build's own version macro, so the configuration and the build cannot drift
  // apart.
  EXPECT_EQ(c.version, TESSAVOLTA_APP_VERSION);
  EXPECT_EQ(c.identifier, "com.tessavolta.app");
  EXPECT_EQ(c.description, "Tessavolta \u2014 local desktop music-synced visual editor");
  const WindowConfig& main = c.window("main");
  EXPECT_EQ(main.url, "index.html");
  EXPECT_EQ(main.title, "Tessavolta");
  EXPECT_EQ(main.width, 1024);
  EXPECT_EQ(main.height, 720);
  EXPECT_EQ(c.asset_scope_allow,
            (std::vector<std::string>{"$HOME/**/*", "$DOCUMENT/**/*", "$DOWNLOAD/**/*", "$PICTURES/**/*", "$MUSIC/**/*",
                                      "$VIDEO/**/*", "$TEMP/**/*", "/media/**/*", "/run/media/**/*", "/mnt/**/*"}));
  EXPECT_TRUE(c.asset_scope_deny.empty());
  // Stops the test here if the list is empty, since the next lines read its first element.
  ASSERT_EQ(c.updater.endpoints.size(), 1u);
  EXPECT_TRUE(c.updater.endpoints[0].starts_with("https://"));
  EXPECT_TRUE(c.updater.endpoints[0].ends_with("/api/desktop/latest.json"));
  EXPECT_EQ(c.updater.pubkey.size(), 152u);
}

// Linux puts removable disks under /media/$USER or /run/media/$USER and
// other mounts often under /mnt: media there loads like media at home.
TEST(AppConfig, TheScopeCoversWhereThisSystemMountsDisks) {
  AppContext context = build_embedded_app_context();
  // The other folders stay empty, so their patterns are dropped: the file in Pictures below is
  // reached through $HOME alone.
  ScopeFolders folders;
  folders.home = "/home/ada";
  folders.temp = "/tmp";
  folders.user = "ada";
  AssetScope scope(expand_scope_patterns(context.config.asset_scope_allow, folders), {});
  for (const char* path : {"/media/ada/USB STICK/DCIM/a.jpg", "/run/media/ada/disk/song.mp3", "/mnt/photos/b.png",
                           "/media/c.jpg", "/home/ada/Pictures/d.jpg"}) {
    EXPECT_TRUE(scope.contains(path)) << path;
  }
  // /run/user is refused although /run/media is open, because the entry covers only that one
  // folder of /run.
  for (const char* path : {"/Volumes/disk/a.jpg", "/etc/passwd", "/srv/photos/a.jpg", "/run/user/1000/x.jpg"}) {
    EXPECT_FALSE(scope.contains(path)) << path;
  }
}

TEST(AppContext, FailsOnAnUnusableConfiguration) {
  std::string config(embedded_config_json());
  std::string grants(embedded_main_window_grants_json());
  auto assets = embedded_assets();
  // The unchanged parts must build first, or the failures below would prove nothing about the
  // change each one makes.
  EXPECT_NO_THROW(build_app_context(config, grants, assets));
  // The JSON library's parse error is not a std::runtime_error, so it has to be turned into one.
  EXPECT_THROW(build_app_context("{", grants, assets), std::runtime_error);
  EXPECT_THROW(build_app_context(config, "[]", assets), std::runtime_error);
  EXPECT_THROW(build_app_context(config, grants, {}), std::runtime_error);  // no start page

  std::string bad_version = config;
  const std::string quoted_version = std::string("\"") + TESSAVOLTA_APP_VERSION + "\"";
  // The quotes make the search hit the whole value and not a part of a longer string. If it were
  // not found, replace() would throw and fail the test. The new version has two numbers, which the
  // build refuses.
  bad_version.replace(bad_version.find(quoted_version), quoted_version.size(), "\"0.13\"");
  EXPECT_THROW(build_app_context(bad_version, grants, assets), std::runtime_error);
  std::string plain_http = config;
  plain_http.replace(plain_http.find("https://"), 8, "http://");
  EXPECT_THROW(build_app_context(plain_http, grants, assets), std::runtime_error);
}

}  // namespace
}  // namespace tessavolta::platform
