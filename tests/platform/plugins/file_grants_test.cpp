#include "platform/plugins/file_grants.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace tessavolta::platform {
namespace {
namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

class GrantMatching : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir / "granted" / "sub");
    fs::create_directories(dir / "granted-evil");
    fs::create_directories(dir / "outside");
    write_file(dir / "granted" / "sub" / "a.txt", "a");
    write_file(dir / "outside" / "secret.txt", "s");
    fs::create_directory_symlink(dir / "outside", dir / "granted" / "link-out");
    fs::create_directory_symlink(dir / "granted", dir / "outside" / "link-in");
    grants = {{dir / "granted", true}, {dir / "outside" / "one.txt", false}};
  }

  bool allowed(const fs::path& path, LeafLinks leaf = LeafLinks::Follow) {
    auto resolved = resolve_path(path, leaf);
    return resolved && grants_allow(grants, *resolved);
  }

  TempDir dir;
  std::vector<PathGrant> grants;
};

TEST_F(GrantMatching, FolderGrantCoversEverythingInside) {
  EXPECT_TRUE(allowed(dir / "granted"));
  EXPECT_TRUE(allowed(dir / "granted" / "sub" / "a.txt"));
  EXPECT_TRUE(allowed(dir / "granted" / "new" / "not-yet.txt"));
  EXPECT_TRUE(allowed(fs::path((dir / "granted").string() + "/")));
}

TEST_F(GrantMatching, RefusesPathsThatOnlyLookInside) {
  struct Case {
    fs::path path;
    const char* why;
  };
  const Case cases[] = {
      {dir / "granted-evil" / "x", "a sibling sharing the name as a prefix"},
      {dir / "granted" / ".." / "outside" / "secret.txt", "\"..\" out of the grant"},
      {dir / "granted" / "sub" / ".." / ".." / "outside", "\"..\" twice"},
      {dir / "granted" / "missing" / ".." / ".." / "outside" / "secret.txt", "\"..\" through a missing folder"},
      {dir / "granted" / "link-out" / "secret.txt", "a link inside the grant pointing out"},
      {dir / "granted" / "link-out", "the link itself, followed"},
      {dir / "outside", "the folder outside"},
      {dir / "outside" / "one.txt" / "x", "below a file grant"},
      {"granted/sub/a.txt", "a relative path"},
      {"", "an empty path"},
  };
  for (const auto& c : cases) EXPECT_FALSE(allowed(c.path)) << c.why << ": " << c.path;
}

TEST_F(GrantMatching, LinkFromOutsideIntoGrantIsAllowedByItsTarget) {
  EXPECT_TRUE(allowed(dir / "outside" / "link-in" / "sub" / "a.txt"));
}

TEST_F(GrantMatching, NoFollowJudgesTheEntryItself) {
  // Removing the link inside the grant acts on the link, which lives inside.
  EXPECT_TRUE(allowed(dir / "granted" / "link-out", LeafLinks::NoFollow));
  // The link outside that points in is not itself inside.
  EXPECT_FALSE(allowed(dir / "outside" / "link-in", LeafLinks::NoFollow));
  EXPECT_FALSE(allowed(dir / "granted" / "..", LeafLinks::NoFollow));
}

TEST_F(GrantMatching, FileGrantCoversOnlyThatFile) {
  EXPECT_TRUE(allowed(dir / "outside" / "one.txt"));
  EXPECT_FALSE(allowed(dir / "outside" / "one.txt2"));
  EXPECT_FALSE(allowed(dir / "outside" / "secret.txt"));
}

TEST(PathWithin, ComparesWholeComponents) {
  EXPECT_TRUE(path_is_within("/a/b", "/a/b"));
  EXPECT_TRUE(path_is_within("/a/b/c", "/a/b"));
  EXPECT_FALSE(path_is_within("/a/bc", "/a/b"));
  EXPECT_FALSE(path_is_within("/a", "/a/b"));
}

TEST(GrantsFile, RoundTripsAndSurvivesARestart) {
  TempDir dir;
  fs::create_directories(dir / "pics");
  fs::path file = dir / "data" / "grants.json";
  {
    FileGrants grants;
    grants.attach_file(file);
    grants.grant(dir / "pics", true);
    grants.grant(dir / "pics" / "inside.jpg", false);  // already covered
    grants.grant(dir / "song.mp3", false);
  }
  FileGrants next_run;
  next_run.attach_file(file);
  EXPECT_EQ(next_run.snapshot(), (std::vector<PathGrant>{{dir / "pics", true}, {dir / "song.mp3", false}}));
  EXPECT_TRUE(next_run.allows(dir / "pics" / "x.jpg"));
}

TEST(GrantsFile, CorruptOrOddFilesReadAsNoGrants) {
  TempDir dir;
  const char* bad[] = {"", "{", "[]", "null", "{\"grants\": 3}", "\x00\xff garbage"};
  for (const char* text : bad) {
    write_file(dir / "grants.json", text);
    EXPECT_TRUE(read_grants_file(dir / "grants.json").empty()) << text;
  }
  EXPECT_TRUE(read_grants_file(dir / "missing.json").empty());
  write_file(dir / "grants.json",
             R"({"grants":[{"path":"relative","recursive":true},{"path":"/ok","recursive":"yes"},7,)"
             R"({"path":"/kept","recursive":false}]})");
  EXPECT_EQ(read_grants_file(dir / "grants.json"), (std::vector<PathGrant>{{"/kept", false}}));
}

TEST(GrantsFile, AnUnwritableFileKeepsTheGrantForThisRun) {
  TempDir dir;
  write_file(dir / "blocker", "");
  FileGrants grants;
  grants.attach_file(dir / "blocker" / "grants.json");  // its folder is a file
  grants.grant(dir / "pics", true);
  EXPECT_TRUE(grants.allows(dir / "pics" / "a.jpg"));
}

TEST(ProjectFolders, PlainAndBundleProjects) {
  EXPECT_TRUE(is_project_file("/p/My.SLIDESHOW.json"));
  EXPECT_FALSE(is_project_file("/p/show.json"));
  EXPECT_EQ(project_folders_of("/work/show.slideshow.json"), (std::vector<fs::path>{"/work/visuals", "/work/audio"}));
  EXPECT_EQ(project_folders_of("/work/my-show/my-show.slideshow.json"), (std::vector<fs::path>{"/work/my-show"}));
}

}  // namespace
}  // namespace tessavolta::platform
