#include "platform/plugins/file_operations.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace tessavolta::platform {
namespace {
namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

class FileOperationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir / "granted");
    fs::create_directories(dir / "scope");
    fs::create_directories(dir / "outside");
    write_file(dir / "outside" / "secret.txt", "secret");
    write_file(dir / "scope" / "clip.mp4", "12345");
    grants.grant(dir / "granted", true);
  }
  std::string at(const std::string& relative) { return (dir.path() / relative).string(); }

  TempDir dir;
  FileGrants grants;
  FileOperations ops{grants, [this](const fs::path& p) { return path_is_within(p, dir / "scope"); }};
};

TEST_F(FileOperationsTest, RefusesEveryOperationOutsideTheGrants) {
  const std::string outside = at("outside/secret.txt");
  auto refused = [](auto&& action) {
    try {
      action();
    } catch (const std::runtime_error& error) {
      return std::string(error.what()).find("Not allowed to") != std::string::npos;
    }
    return false;
  };
  EXPECT_TRUE(refused([&] { ops.read_text_file(outside); }));
  EXPECT_TRUE(refused([&] { ops.write_text_file(outside, "x"); }));
  EXPECT_TRUE(refused([&] { ops.read_dir(at("outside")); }));
  EXPECT_TRUE(refused([&] { ops.remove(outside, false); }));
  EXPECT_TRUE(refused([&] { ops.mkdir(at("outside/new"), true); }));
  EXPECT_TRUE(refused([&] { ops.copy_file(outside, at("granted/copy.txt")); }));
  EXPECT_TRUE(refused([&] { ops.copy_file(at("scope/clip.mp4"), at("outside/copy.mp4")); }));
  EXPECT_TRUE(refused([&] { ops.exists(outside); }));
  EXPECT_TRUE(refused([&] { ops.stat(outside); }));
  EXPECT_EQ(read_file(dir / "outside" / "secret.txt"), "secret");
}

TEST_F(FileOperationsTest, MetadataQueriesAlsoReachTheAssetScope) {
  EXPECT_TRUE(ops.exists(at("scope/clip.mp4")));
  EXPECT_FALSE(ops.exists(at("scope/missing.mp4")));
  auto info = ops.stat(at("scope/clip.mp4"));
  EXPECT_EQ(info["size"], 5);
  EXPECT_EQ(info["isFile"], true);
  EXPECT_TRUE(info["mtime"].is_number());
  EXPECT_THROW(ops.read_text_file(at("scope/clip.mp4")), std::runtime_error);
}

TEST_F(FileOperationsTest, ReadDirReportsEachEntryItself) {
  fs::create_directory(dir / "granted" / "folder");
  write_file(dir / "granted" / "file.txt", "");
  fs::create_symlink(dir / "granted" / "file.txt", dir / "granted" / "link");
  auto entries = ops.read_dir(at("granted"));
  std::map<std::string, nlohmann::json> by_name;
  for (const auto& e : entries) by_name[e["name"]] = e;
  ASSERT_EQ(by_name.size(), 3u);
  EXPECT_EQ(by_name["folder"]["isDirectory"], true);
  EXPECT_EQ(by_name["file.txt"]["isFile"], true);
  EXPECT_EQ(by_name["link"]["isSymlink"], true);
  EXPECT_EQ(by_name["link"]["isFile"], false);
}

TEST_F(FileOperationsTest, CopyNeverOverwrites) {
  write_file(dir / "granted" / "a.txt", "new");
  write_file(dir / "granted" / "b.txt", "old");
  EXPECT_THROW(ops.copy_file(at("granted/a.txt"), at("granted/b.txt")), std::runtime_error);
  EXPECT_EQ(read_file(dir / "granted" / "b.txt"), "old");
  // A dangling link at the destination is not followed out of the grant.
  fs::create_symlink(dir / "outside" / "planted.txt", dir / "granted" / "dangling");
  EXPECT_THROW(ops.copy_file(at("granted/a.txt"), at("granted/dangling")), std::runtime_error);
  EXPECT_FALSE(fs::exists(dir / "outside" / "planted.txt"));

  ops.copy_file(at("granted/a.txt"), at("granted/c.txt"));
  EXPECT_EQ(read_file(dir / "granted" / "c.txt"), "new");
}

TEST_F(FileOperationsTest, WriteIsAtomicAndKeepsPermissions) {
  fs::path file = dir / "granted" / "project.slideshow.json";
  ops.write_text_file(file.string(), "first");
  ::chmod(file.c_str(), 0600);
  ops.write_text_file(file.string(), "second");
  EXPECT_EQ(read_file(file), "second");
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // No temporary files are left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "granted"), fs::directory_iterator()), 1);
  // A write through a link inside the grant that points out is refused.
  fs::create_symlink(dir / "outside" / "secret.txt", dir / "granted" / "to-secret");
  EXPECT_THROW(ops.write_text_file(at("granted/to-secret"), "x"), std::runtime_error);
  EXPECT_EQ(read_file(dir / "outside" / "secret.txt"), "secret");
}

TEST_F(FileOperationsTest, ReadReplacesInvalidUtf8) {
  write_file(dir / "granted" / "bad.txt",
             "a\xff"
             "b");
  EXPECT_EQ(ops.read_text_file(at("granted/bad.txt")),
            "a\xef\xbf\xbd"
            "b");
}

TEST_F(FileOperationsTest, MkdirAndRemove) {
  ops.mkdir(at("granted/x/y/z"), true);
  EXPECT_TRUE(fs::is_directory(dir / "granted" / "x" / "y" / "z"));
  ops.mkdir(at("granted/x/y/z"), true);  // already there: fine
  EXPECT_THROW(ops.mkdir(at("granted/x/y/z"), false), std::runtime_error);
  EXPECT_THROW(ops.remove(at("granted/x"), false), std::runtime_error);  // not empty
  // Removing a link removes the link, not what it points to.
  fs::create_directory_symlink(dir / "outside", dir / "granted" / "x" / "out");
  ops.remove(at("granted/x"), true);
  EXPECT_FALSE(fs::exists(dir / "granted" / "x"));
  EXPECT_TRUE(fs::exists(dir / "outside" / "secret.txt"));
}

}  // namespace
}  // namespace tessavolta::platform
