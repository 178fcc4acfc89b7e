/*
 * Runs the updater from check to installed file against a local HTTP server and a throwaway
 * install folder. The fixture signs a fake release with a fresh key and points the settings at the
 * server; offer then publishes a manifest, and a test sets the answer for the download path.
 * check_for_update gives the update that download_and_install needs, so the tests call them in
 * that order. Failed installs are judged by the error text and by the install folder, which must
 * still hold just the old program. The last tests cover which URLs are accepted.
 */
#include "platform/plugins/updater.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/loopback_http.h"
#include "support/test_support.h"

namespace tessavolta::platform {
namespace {
namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(installed, "old program");
    ::chmod(installed.c_str(), 0755);
    write_file(dir / "release.bin", release);
    // Signs the copy on disk; the server later sends the string release, so the two must hold the
    // same bytes for the signature to match.
    signature = testing::minisign_sign(keys, dir / "release.bin");
    settings.endpoint = server.url("/api/desktop/latest.json");
    settings.public_key = keys.public_file_text();
    settings.platform = "linux-x86_64";
    settings.current_version = "0.13.0";
    settings.install_target = installed;
    // The test server speaks plain HTTP, which check_update_url refuses unless this is set.
    settings.allow_loopback_http = true;
    settings.timeout_seconds = 5;
  }

  // Publishes the manifest only. The download path answers 404 until a test sets a response for
  // it, and a second call replaces the earlier manifest.
  void offer(const std::string& version, const std::string& sig) {
    nlohmann::json manifest = {
        {"version", version},
        {"notes", "Faster export"},
        {"pub_date", "2026-12-01T10:00:00Z"},
        {"platforms", {{"linux-x86_64", {{"url", server.url("/download/app")}, {"signature", sig}}}}}};
    server.set_ok("/api/desktop/latest.json", manifest.dump(), "application/json");
  }

  // Runs an install expected to fail; checks its message and that nothing
  // was replaced or left behind.
  void expect_refused(const std::string& fragment) {
    // The check itself has to succeed, so that the refusal comes from the install step.
    auto update = check_for_update(settings);
    ASSERT_TRUE(update);
    try {
      download_and_install(settings, *update, nullptr);
      ADD_FAILURE() << "the install went through";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(fragment), std::string::npos) << error.what();
    }
    EXPECT_EQ(read_file(installed), "old program");
    // The bin folder holds one entry, the program; a leftover temporary file would make it two.
    // The release and signature files lie one level up and are not counted.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "bin"), fs::directory_iterator()), 1);
  }

  // Order matters from here on: the keys and the install path are built from dir while the members
  // are initialised.
  testing::TempDir dir;
  testing::LoopbackHttpServer server;
  testing::MinisignKeys keys = testing::make_minisign_keys(dir.path(), "release");
  // The comma expression creates the bin folder first and then yields the path, so SetUp can write
  // the file straight away.
  fs::path installed = (fs::create_directories(dir / "bin"), dir / "bin" / "tessavolta");
  // 300011 bytes, more than a single 4096-byte read or a usual network buffer, so the download
  // arrives in pieces.
  std::string release = std::string(300000, 'n') + "new program";
  std::string signature;
  UpdaterSettings settings;
};

TEST_F(UpdaterTest, UpToDateWhenTheServerOffersThisVersionOrNothing) {
  offer("0.13.0", signature);
  EXPECT_FALSE(check_for_update(settings));
  // An older version on the server is no update either, so a rollback there does not downgrade
  // anyone.
  offer("0.12.9", signature);
  EXPECT_FALSE(check_for_update(settings));
  // 204 means no content, so there is no manifest to parse; it counts as up to date and not as an
  // error.
  server.set_raw("/api/desktop/latest.json", "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
  EXPECT_FALSE(check_for_update(settings));
}

TEST_F(UpdaterTest, OffersANewerVersion) {
  offer("0.14.0", signature);
  auto update = check_for_update(settings);
  ASSERT_TRUE(update);
  EXPECT_EQ(update->version, "0.14.0");
  EXPECT_EQ(update->notes, "Faster export");
  EXPECT_EQ(update->date, "2026-12-01T10:00:00Z");
}

TEST_F(UpdaterTest, InstallsAWellSignedDownloadWithProgress) {
  offer("0.14.0", signature);
  server.set_ok("/download/app", release);
  auto update = check_for_update(settings);
  ASSERT_TRUE(update);
  std::vector<nlohmann::json> events;
  download_and_install(settings, *update, [&](const nlohmann::json& e) { events.push_back(e); });

  EXPECT_EQ(read_file(installed), release);
  // Mode 0755, the same as SetUp gave the old program: the replacement must stay executable.
  EXPECT_EQ(fs::status(installed).permissions() & fs::perms::all, fs::perms::owner_all | fs::perms::group_read |
                                                                      fs::perms::group_exec | fs::perms::others_read |
                                                                      fs::perms::others_exec);
  // Started, at least one progress event and Finished. This also protects the front and back calls
  // below from an empty list.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front(), (nlohmann::json{{"event", "Started"}, {"data", {{"contentLength", release.size()}}}}));
  EXPECT_EQ(events.back(), (nlohmann::json{{"event", "Finished"}}));
  size_t total = 0;
  // Skips the first and last events, which carry no chunkLength. The chunks must add up to 300011,
  // however the network split them.
  for (size_t i = 1; i + 1 < events.size(); ++i) total += events[i]["data"]["chunkLength"].get<size_t>();
  EXPECT_EQ(total, release.size());
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "bin"), fs::directory_iterator()), 1);
}

TEST_F(UpdaterTest, StartedHasNoLengthWhenTheServerGivesNone) {
  offer("0.14.0", signature);
  // Without a Content-Length the body ends when the connection closes, so the client cannot know
  // the size in advance.
  server.set_raw("/download/app", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + release);
  auto update = check_for_update(settings);
  std::vector<nlohmann::json> events;
  download_and_install(settings, *update, [&](const nlohmann::json& e) { events.push_back(e); });
  // The data key is still present but holds an empty object, so a listener can read it without a
  // special case.
  EXPECT_EQ(events.front(), (nlohmann::json{{"event", "Started"}, {"data", nlohmann::json::object()}}));
  EXPECT_EQ(read_file(installed), release);
}

TEST_F(UpdaterTest, RefusesABadSignature) {
  write_file(dir / "other.bin", "something else");
  // A valid signature by the right key, but made over another file, so only the content check can
  // refuse it.
  offer("0.14.0", testing::minisign_sign(keys, dir / "other.bin"));
  server.set_ok("/download/app", release);
  expect_refused("signature does not match");
}

TEST_F(UpdaterTest, RefusesASignatureByAnotherKey) {
  auto stranger = testing::make_minisign_keys(dir.path(), "stranger");
  // Here the content matches and the key is wrong, which gives a different message from a bad
  // signature.
  offer("0.14.0", testing::minisign_sign(stranger, dir / "release.bin"));
  server.set_ok("/download/app", release);
  expect_refused("different key");
}

TEST_F(UpdaterTest, RefusesATruncatedDownload) {
  offer("0.14.0", signature);
  // Announces 300011 bytes and sends 150005 before closing, as a dropped connection would.
  server.set_raw("/download/app", "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(release.size()) +
                                      "\r\nConnection: close\r\n\r\n" + release.substr(0, release.size() / 2));
  expect_refused("download");
}

TEST_F(UpdaterTest, RefusesAFailedDownload) {
  offer("0.14.0", signature);
  // The manifest is still good, so the check passes and the error comes from the download request.
  server.set_raw("/download/app",
                 "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  expect_refused("answered 500");
}

TEST_F(UpdaterTest, RefusesWhenTheInstalledProgramCannotBeReplaced) {
  offer("0.14.0", signature);
  server.set_ok("/download/app", release);
  auto update = check_for_update(settings);
  ASSERT_TRUE(update);
  // Changed after the check, so that only the install sees a target whose folder does not exist.
  settings.install_target = dir / "no-such-folder" / "tessavolta";
  try {
    download_and_install(settings, *update, nullptr);
    FAIL() << "installed";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("cannot be installed"), std::string::npos) << error.what();
  }
}

TEST_F(UpdaterTest, ReportsAnUnreachableServer) {
  settings.endpoint =
      "http://127.0.0.1:" + std::to_string(testing::unused_loopback_port()) + "/api/desktop/latest.json";
  try {
    check_for_update(settings);
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("Could not reach the update server"), std::string::npos) << error.what();
  }
  EXPECT_EQ(read_file(installed), "old program");
}

TEST_F(UpdaterTest, ReportsAServerErrorAndABadManifest) {
  server.set_raw("/api/desktop/latest.json", "HTTP/1.1 503 Busy\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  EXPECT_THROW(check_for_update(settings), std::runtime_error);
  // Status 200 with a page instead of a manifest: a successful answer alone is not enough, the
  // body has to parse.
  server.set_ok("/api/desktop/latest.json", "<html>maintenance</html>");
  EXPECT_THROW(check_for_update(settings), std::runtime_error);
}

TEST(UpdateUrls, HttpsOnlyExceptLoopbackInTests) {
  UpdaterSettings settings;
  EXPECT_NO_THROW(check_update_url("https://updates.example/api/desktop/latest.json", settings));
  EXPECT_THROW(check_update_url("http://127.0.0.1:8080/latest.json", settings), std::runtime_error);
  EXPECT_THROW(check_update_url("file:///etc/passwd", settings), std::runtime_error);
  settings.allow_loopback_http = true;
  EXPECT_NO_THROW(check_update_url("http://127.0.0.1:8080/latest.json", settings));
  EXPECT_NO_THROW(check_update_url("http://localhost:8080/latest.json", settings));
  // The exception covers loopback hosts only; other hosts still need https.
  EXPECT_THROW(check_update_url("http://updates.example/latest.json", settings), std::runtime_error);
  EXPECT_THROW(check_update_url("http://127.0.0.1.evil.example/latest.json", settings), std::runtime_error);
}

TEST(UpdateUrls, AManifestPointingAtPlainHttpIsRefused) {
  testing::TempDir dir;
  testing::LoopbackHttpServer server;
  nlohmann::json manifest = {
      {"version", "9.0.0"},
      {"platforms", {{"linux-x86_64", {{"url", "http://updates.example/app"}, {"signature", "s"}}}}}};
  server.set_ok("/latest.json", manifest.dump());
  // Filled by position, so a field added or moved in UpdaterSettings changes what these values
  // mean. Loopback HTTP is allowed here, which lets the manifest load from the test server.
  UpdaterSettings settings{server.url("/latest.json"), "", "linux-x86_64", "0.13.0", dir / "app", true, 5};
  // Version 9.0.0 is newer than 0.13.0, so the check gets as far as the download URL and refuses
  // it there, before anything is fetched from it.
  EXPECT_THROW(check_for_update(settings), std::runtime_error);
}

}  // namespace
}  // namespace tessavolta::platform
