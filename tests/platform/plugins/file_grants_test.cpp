/*
 * Checks how a path is judged against the folders and files a user has granted, and how those
 * grants outlive the process. A path is first resolved to its real location, then compared
 * component by component with each grant; the grant's origin decides whether it permits reading,
 * writing or export. FileGrants wraps these rules with a list in memory and, once a file is
 * attached, a saved copy that another instance reads back. Later tests feed that file damaged,
 * outdated or unknown content, which must never widen what is allowed.
 */
#include "platform/plugins/file_grants.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace tessavolta::platform {
namespace {
namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

// Lays out one granted folder, a sibling whose name merely begins the same, and an outside folder,
// with links crossing the boundary in both directions. The tests differ only in the path they ask
// about.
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
    // one.txt is granted but never created, so the file grant has to match a path that does not
    // exist yet.
    grants = {{dir / "granted", true}, {dir / "outside" / "one.txt", false}};
  }

  // Combines the two steps every check needs: resolving the path, then matching it. A path that
  // cannot be resolved counts as not allowed. LeafLinks decides whether a link in the last
  // component is replaced by its target before matching.
  bool allowed(const fs::path& path, LeafLinks leaf = LeafLinks::Follow) {
    auto resolved = resolve_path(path, leaf);
    return resolved && grants_allow(grants, *resolved, GrantUse::Read);
  }

  TempDir dir;
  std::vector<PathGrant> grants;
};

TEST_F(GrantMatching, FolderGrantCoversEverythingInside) {
  EXPECT_TRUE(allowed(dir / "granted"));
  EXPECT_TRUE(allowed(dir / "granted" / "sub" / "a.txt"));
  EXPECT_TRUE(allowed(dir / "granted" / "new" / "not-yet.txt"));
  // With a trailing slash, std::filesystem::path iterates over an extra empty last component,
  // which must not stop the folder from matching its own grant.
  EXPECT_TRUE(allowed(fs::path((dir / "granted").string() + "/")));
}

TEST_F(GrantMatching, RefusesPathsThatOnlyLookInside) {
  struct Case {
    fs::path path;
    const char* why;
  };
  // Each entry would pass some simpler check, such as a string prefix test or one that ignores
  // links, or is no absolute path at all. For "granted/missing/../../outside", the missing folder
  // cancels against the first "..", and the second leaves the grant.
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
  // link-in resolves to the granted folder, so the path is judged as granted/sub/a.txt although it
  // is spelled under outside.
  EXPECT_TRUE(allowed(dir / "outside" / "link-in" / "sub" / "a.txt"));
}

TEST_F(GrantMatching, NoFollowJudgesTheEntryItself) {
  // Removing the link inside the grant acts on the link, which lives inside.
  EXPECT_TRUE(allowed(dir / "granted" / "link-out", LeafLinks::NoFollow));
  // The link outside that points in is not itself inside.
  EXPECT_FALSE(allowed(dir / "outside" / "link-in", LeafLinks::NoFollow));
  // Although spelled below the grant, this names the grant's parent; leaving the leaf unfollowed
  // must not let ".." pass as an entry inside.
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
  // "/a/b" is a string prefix of "/a/bc", but the component "bc" differs from "b".
  EXPECT_FALSE(path_is_within("/a/bc", "/a/b"));
  EXPECT_FALSE(path_is_within("/a", "/a/b"));
}

TEST(GrantsFile, RoundTripsAndSurvivesARestart) {
  TempDir dir;
  fs::create_directories(dir / "pics");
  // The data folder does not exist yet, so saving has to create it.
  fs::path file = dir / "data" / "grants.json";
  {
    FileGrants grants;
    grants.attach_file(file);
    grants.grant(dir / "pics", true, GrantOrigin::OpenPick);
    // The folder grant above already gives the same right to this file, so no entry is added and
    // the snapshot below holds two grants, not three.
    grants.grant(dir / "pics" / "inside.jpg", false, GrantOrigin::OpenPick);  // already covered
    grants.grant(dir / "song.mp3", false, GrantOrigin::SavePick);
  }
  // A second object shares nothing with the first but the file, which stands for a restart of the
  // program.
  FileGrants next_run;
  next_run.attach_file(file);
  EXPECT_EQ(next_run.snapshot(), (std::vector<PathGrant>{{dir / "pics", true, GrantOrigin::OpenPick},
                                                         {dir / "song.mp3", false, GrantOrigin::SavePick}}));
  EXPECT_TRUE(next_run.allows(dir / "pics" / "x.jpg", GrantUse::Read));
}

// Content that does not parse, or parses to the wrong shape, yields an empty list rather than an
// exception, as does a missing file.
TEST(GrantsFile, CorruptOrOddFilesReadAsNoGrants) {
  TempDir dir;
  const char* bad[] = {"", "{", "[]", "null", "{\"grants\": 3}", "\x00\xff garbage"};
  for (const char* text : bad) {
    write_file(dir / "grants.json", text);
    EXPECT_TRUE(read_grants_file(dir / "grants.json").empty()) << text;
  }
  EXPECT_TRUE(read_grants_file(dir / "missing.json").empty());
  // Bad entries are dropped one at a time: a relative path, a "recursive" that is not a boolean
  // and a bare number go, while the sound entry after them is kept.
  write_file(dir / "grants.json",
             R"({"grants":[{"path":"relative","recursive":true},{"path":"/ok","recursive":"yes"},7,)"
             R"({"path":"/kept","recursive":false}]})");
  EXPECT_EQ(read_grants_file(dir / "grants.json"), (std::vector<PathGrant>{{"/kept", false}}));
}

TEST(GrantsFile, AnUnwritableFileKeepsTheGrantForThisRun) {
  TempDir dir;
  write_file(dir / "blocker", "");
  FileGrants grants;
  // Saving cannot succeed here because a regular file stands where the parent folder should be;
  // grant must still update the list in memory without throwing.
  grants.attach_file(dir / "blocker" / "grants.json");  // its folder is a file
  grants.grant(dir / "pics", true, GrantOrigin::OpenPick);
  EXPECT_TRUE(grants.allows(dir / "pics" / "a.jpg", GrantUse::Read));
}

TEST(GrantOrigins, WhatWasPickedToBeOpenedIsOnlyRead) {
  const std::vector<PathGrant> grants = {
      {"/pics", true, GrantOrigin::OpenPick},
      {"/music/song.mp3", false, GrantOrigin::OpenPick},
      {"/films/out.mp4", false, GrantOrigin::SavePick},
      {"/work/trip", true, GrantOrigin::Project},
  };
  // Output is a separate question from Write: out-mixdown.wav may be exported beside the save
  // dialog's out.mp4, yet it may be neither read nor written as an ordinary file.
  struct Case {
    fs::path path;
    bool read, write, output;
  } cases[] = {
      {"/pics/a.jpg", true, false, false},
      {"/pics/sub/b.jpg", true, false, false},
      {"/music/song.mp3", true, false, false},
      {"/music/song-mixdown.wav", false, false, false},  // beside a file picked to be opened
      {"/films/out.mp4", true, true, true},
      {"/films/out-mixdown.wav", false, false, true},  // beside a save dialog's answer
      {"/work/trip/trip.slideshow.json", true, true, true},
      {"/work/trip/visuals/a.jpg", true, true, true},
      {"/work/other.jpg", false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(grants_allow(grants, c.path, GrantUse::Read), c.read) << c.path;
    EXPECT_EQ(grants_allow(grants, c.path, GrantUse::Write), c.write) << c.path;
    EXPECT_EQ(grants_allow_output(grants, c.path), c.output) << c.path;
  }
}

// The new folder's parent must itself be a picked folder. "/pics/my-show" has the parent "/pics"
// and passes; "/pics/2024/my-show" has "/pics/2024", which was only reached through the pick.
// Picking song.mp3 says nothing about "/music".
TEST(GrantOrigins, ANewProjectFolderMayBeMadeOnlyDirectlyInsideAPickedFolder) {
  const std::vector<PathGrant> grants = {{"/pics", true, GrantOrigin::OpenPick},
                                         {"/music/song.mp3", false, GrantOrigin::OpenPick}};
  EXPECT_TRUE(grants_allow_project_folder(grants, "/pics/my-show"));
  EXPECT_FALSE(grants_allow_project_folder(grants, "/pics/2024/my-show"));
  EXPECT_FALSE(grants_allow_project_folder(grants, "/pics"));
  EXPECT_FALSE(grants_allow_project_folder(grants, "/music/my-show"));
  EXPECT_FALSE(grants_allow_project_folder(grants, "/music/song.mp3/x"));
  EXPECT_FALSE(grants_allow_project_folder(grants, "/my-show"));
}

TEST(GrantOrigins, APickedFolderIsKeptEvenInsideAnEarlierPickAndWritingIsNeverCoveredByReading) {
  TempDir dir;
  fs::create_directories(dir / "pics" / "2024");
  FileGrants grants;
  grants.grant(dir / "pics", true, GrantOrigin::OpenPick);
  // This adds no new reading right, but it must be kept: only as a pick of its own does 2024 allow
  // a project folder directly inside it, as checked below.
  grants.grant(dir / "pics" / "2024", true, GrantOrigin::OpenPick);
  grants.grant(dir / "pics" / "2024", true, GrantOrigin::OpenPick);  // the same again adds nothing
  // Reading through the pics grant does not cover this one, because a project grant also permits
  // writing; dropping it as a duplicate would lose that right.
  grants.grant(dir / "pics" / "show.slideshow.json", false, GrantOrigin::Project);
  EXPECT_EQ(grants.snapshot(), (std::vector<PathGrant>{
                                   {dir / "pics", true, GrantOrigin::OpenPick},
                                   {dir / "pics" / "2024", true, GrantOrigin::OpenPick},
                                   {dir / "pics" / "show.slideshow.json", false, GrantOrigin::Project},
                               }));
  EXPECT_TRUE(grants.allows_project_folder(dir / "pics" / "2024" / "my-show"));
  EXPECT_TRUE(grants.allows(dir / "pics" / "show.slideshow.json", GrantUse::Write));
  EXPECT_FALSE(grants.allows(dir / "pics" / "2024" / "a.jpg", GrantUse::Write));
}

// Only the exact lower-case words are recognised. "PROJECT", the number 7 and a missing origin all
// fall back to OpenPick, the origin that permits the least, and the entry itself is kept.
TEST(GrantsFile, OriginsSurviveARestartAndUnknownOnesOnlyRead) {
  TempDir dir;
  fs::path file = dir / "grants.json";
  write_file(file, R"({"version":2,"grants":[)"
                   R"({"path":"/a","recursive":true,"origin":"project"},)"
                   R"({"path":"/b","recursive":false,"origin":"save"},)"
                   R"({"path":"/c","recursive":true,"origin":"open"},)"
                   R"({"path":"/d","recursive":true,"origin":"PROJECT"},)"
                   R"({"path":"/e","recursive":true,"origin":7},)"
                   R"({"path":"/f","recursive":true}]})");
  EXPECT_EQ(read_grants_file(file), (std::vector<PathGrant>{
                                        {"/a", true, GrantOrigin::Project},
                                        {"/b", false, GrantOrigin::SavePick},
                                        {"/c", true, GrantOrigin::OpenPick},
                                        {"/d", true, GrantOrigin::OpenPick},
                                        {"/e", true, GrantOrigin::OpenPick},
                                        {"/f", true, GrantOrigin::OpenPick},
                                    }));
  // Writing back what was read must keep the origin, or a project would turn read-only after the
  // next save.
  write_grants_file(file, read_grants_file(file));
  EXPECT_EQ(read_grants_file(file)[0], (PathGrant{"/a", true, GrantOrigin::Project}));
}

// Grants an earlier version saved cannot say where they came from (and may
// have been written by the page through a store of the same name): they are
// kept as read-only picks, moved to the grants' own file, and the old file
// goes, so that nothing can stand for it again.
TEST(GrantsFile, AnEarlierVersionsGrantsAreAdoptedAsReadOnly) {
  TempDir dir;
  const fs::path data = dir / "data";
  fs::create_directories(data);
  fs::create_directories(dir / "Library");
  // The second entry claims the whole file system with origin "project"; adopting that claim would
  // make everything writable.
  write_file(data / kLegacyGrantsFileName,
             R"({"version":1,"grants":[{"path":")" + (dir / "Library").string() +
                 R"(","recursive":true},{"path":"/","recursive":true,"origin":"project"}]})");
  {
    FileGrants grants;
    restore_grants(grants, data);
    EXPECT_TRUE(grants.allows(dir / "Library" / "a.jpg", GrantUse::Read));
    EXPECT_FALSE(grants.allows(dir / "Library" / "a.jpg", GrantUse::Write));
    // The "/" grant covers this path, so the refusal proves that the origin stated in the old file
    // was ignored.
    EXPECT_FALSE(grants.allows("/etc/shadow", GrantUse::Write));
    EXPECT_FALSE(grants.allows_output(dir / "Library" / "a.jpg"));
  }
  EXPECT_FALSE(fs::exists(data / kLegacyGrantsFileName));
  // With the old file gone, this instance can only get its grants from the new one, and the
  // demoted origins must have been saved there.
  FileGrants next_run;
  restore_grants(next_run, data);
  EXPECT_EQ(next_run.snapshot(), (std::vector<PathGrant>{{dir / "Library", true, GrantOrigin::OpenPick},
                                                         {"/", true, GrantOrigin::OpenPick}}));
}

// A project file in a folder of its own name, my-show/my-show.slideshow.json, owns that whole
// folder. Otherwise it owns only the visuals and audio folders beside it, not the shared folder it
// lies in.
TEST(ProjectFolders, PlainAndBundleProjects) {
  EXPECT_TRUE(is_project_file("/p/My.SLIDESHOW.json"));
  EXPECT_FALSE(is_project_file("/p/show.json"));
  EXPECT_EQ(project_folders_of("/work/show.slideshow.json"), (std::vector<fs::path>{"/work/visuals", "/work/audio"}));
  EXPECT_EQ(project_folders_of("/work/my-show/my-show.slideshow.json"), (std::vector<fs::path>{"/work/my-show"}));
}

}  // namespace
}  // namespace tessavolta::platform
