/*
 * Checks which files a request may open, in three stages: patterns with folder variables become
 * folder or file entries, an AssetScope built from allow and deny entries judges a path, and a
 * request is resolved on disk before it is judged. contains() takes a path as it is spelled, while
 * resolve_decoded() returns the real path or nothing. The pattern tests use invented folders, so
 * they depend on text alone; the fixture near the end builds real files and links, where a path's
 * spelling and its real place differ.
 */
#include "platform/access/asset_scope.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "support/temp_dir.h"

namespace tessavolta::platform {
namespace {
namespace fs = std::filesystem;

// Folders of an invented user, so expected entries can be written out in full; a test changes its
// own copy to try an empty or odd folder.
ScopeFolders folders() {
  ScopeFolders f;
  f.home = "/home/ada";
  f.document = "/home/ada/Documents";
  f.download = "/home/ada/Downloads";
  f.pictures = "/home/ada/Pictures";
  f.music = "/home/ada/Music";
  f.video = "/home/ada/Videos";
  f.temp = "/tmp";
  f.user = "ada";
  return f;
}

TEST(AssetScopePatterns, ExpandsFolderVariablesAndTakesOtherPatternsAsTheyAre) {
  auto entries = expand_scope_patterns({"$HOME/**/*", "$TEMP/**/*", "/media/**/*", "/run/media/**/*", "/mnt/**/*",
                                        "$NOPE/**/*", "$PICTURES/Shots/**/*", "/etc/hosts"},
                                       folders());
  std::vector<ScopeEntry> expected = {
      {"/home/ada", true},   {"/tmp", true}, {"/media", true},
      {"/run/media", true},  {"/mnt", true}, {"/home/ada/Pictures/Shots", true},
      {"/etc/hosts", false},
  };
  EXPECT_EQ(entries, expected);
}

TEST(AssetScopePatterns, TheMacOsMountRootMeansNothingMoreHere) {
  EXPECT_EQ(expand_scope_patterns({"/Volumes/**/*"}, folders()), (std::vector<ScopeEntry>{{"/Volumes", true}}));
}

TEST(AssetScopePatterns, EmptyFolderIsDropped) {
  ScopeFolders f = folders();
  f.music.clear();
  EXPECT_TRUE(expand_scope_patterns({"$MUSIC/**/*"}, f).empty());
}

TEST(AssetScopeContains, MatchesWholeComponentsBelowTheFolder) {
  // One folder entry and one file entry: the first opens what lies below it, the second only the
  // path that equals it.
  AssetScope scope({{"/nonexistent-root/ada", true}, {"/nonexistent-root/one.png", false}}, {});
  struct Case {
    const char* path;
    bool inside;
  } cases[] = {
      {"/nonexistent-root/ada/a.png", true},
      {"/nonexistent-root/ada/deep/er/b.mp4", true},
      {"/nonexistent-root/ada", false},         // the folder itself is not a file in it
      {"/nonexistent-root/ada2/a.png", false},  // a sibling sharing the prefix
      {"/nonexistent-root/ad", false},
      {"/nonexistent-root/ada/../secret", false},  // unresolved ".." never matches
      {"/nonexistent-root/ada/./a.png", false},
      {"nonexistent-root/ada/a.png", false},  // relative
      {"/nonexistent-root/one.png", true},
      {"/nonexistent-root/one.png.bak", false},
  };
  for (const auto& c : cases) EXPECT_EQ(scope.contains(c.path), c.inside) << c.path;
}

TEST(AssetScopeContains, AFolderThatIsTheRootOpensNothing) {
  // Some system users have "/" as their home: "$HOME/**/*" must not then
  // reach every file. An exact entry of a file stays.
  ScopeFolders f = folders();
  f.home = "/";
  AssetScope scope(expand_scope_patterns({"$HOME/**/*", "$TEMP/**/*", "/etc/hostname"}, f), {});
  EXPECT_FALSE(scope.contains("/etc/passwd"));
  EXPECT_FALSE(scope.contains("/home/ada/a.png"));
  // The scope compares against the real path of its folder, so the question must be asked with the
  // real path too; this matters where /tmp is itself a link.
  EXPECT_TRUE(scope.contains(fs::canonical("/tmp") / "a.png"));
  EXPECT_TRUE(scope.contains("/etc/hostname"));
  // The root is also refused as a direct entry, so the rule does not depend on how patterns are
  // expanded; "//" is a second spelling of it.
  EXPECT_FALSE(AssetScope({{"/", true}}, {}).contains("/etc/passwd"));
  EXPECT_FALSE(AssetScope({{"//", true}}, {}).contains("/etc/passwd"));
}

TEST(AssetScopeContains, DenyWins) {
  // The denied folder lies inside the allowed one, so private/a.png matches both lists and the
  // deny entry decides.
  AssetScope scope({{"/nonexistent-root/ada", true}}, {{"/nonexistent-root/ada/private", true}});
  EXPECT_TRUE(scope.contains("/nonexistent-root/ada/a.png"));
  EXPECT_FALSE(scope.contains("/nonexistent-root/ada/private/a.png"));
}

TEST(PercentDecode, DecodesAndRefusesMalformedOrNul) {
  // Each escape gives one byte, not one character: %C3%BC becomes the two bytes that make up a
  // single letter in UTF-8.
  EXPECT_EQ(percent_decode("/a%20b/%C3%BC.png"), "/a b/\xC3\xBC.png");
  EXPECT_EQ(percent_decode("/plain"), "/plain");
  // Both cases of hex digits count. Decoding passes ".." through without judging it; keeping it
  // out is left to the scope.
  EXPECT_EQ(percent_decode("%2e%2E"), "..");
  EXPECT_EQ(percent_decode("/x%2"), std::nullopt);
  EXPECT_EQ(percent_decode("/x%zz"), std::nullopt);
  // A NUL would end the path early in system calls, which would then see "/x" instead of a .png
  // name, so the whole text is refused.
  EXPECT_EQ(percent_decode("/x%00.png"), std::nullopt);
}

// An allowed and an outside folder with one file each, and links that cross between them in both
// directions.
class AssetScopeOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    // Expected results are built from root_ and compared with resolved paths, so the temporary
    // directory's path must already be free of links.
    root_ = dir_.path();
    fs::create_directories(root_ / "allowed" / "sub dir");
    fs::create_directories(root_ / "outside");
    touch(root_ / "allowed" / "sub dir" / "a b.png");
    touch(root_ / "outside" / "secret.png");
    fs::create_symlink(root_ / "outside" / "secret.png", root_ / "allowed" / "link-out.png");
    fs::create_symlink(root_ / "allowed" / "sub dir" / "a b.png", root_ / "outside" / "link-in.png");
    // The folder is named through a link: requests must compare against its real path.
    fs::create_directory_symlink(root_ / "allowed", root_ / "allowed-alias");
    scope_ = AssetScope({{root_ / "allowed-alias", true}}, {});
  }
  // The temporary stream is closed at the end of the statement, so the file is on disk when this
  // returns.
  static void touch(const fs::path& p) { std::ofstream(p) << "x"; }
  // Joined as text because `rest` starts with a slash: the path operator would take it as absolute
  // and drop root_.
  std::string url(const std::string& rest) const { return root_.string() + rest; }

  testing::TempDir dir_{"scope"};
  fs::path root_;
  AssetScope scope_;
};

TEST_F(AssetScopeOnDisk, ResolvesRequestsBeforeMatching) {
  EXPECT_EQ(scope_.resolve_decoded(url("/allowed/sub dir/a b.png")), root_ / "allowed" / "sub dir" / "a b.png");
  // The alias is a link to the allowed folder, so both spellings must end in the same real path.
  EXPECT_EQ(scope_.resolve_decoded(url("/allowed-alias/sub dir/a b.png")), root_ / "allowed" / "sub dir" / "a b.png");
  // A link from outside to a file inside lands inside.
  EXPECT_EQ(scope_.resolve_decoded(url("/outside/link-in.png")), root_ / "allowed" / "sub dir" / "a b.png");
  // Decoded once only: an escape-like name is a name.
  touch(root_ / "allowed" / "a%20b.png");
  // A second decoding would look for "a b.png" directly in the allowed folder, where there is
  // none, and return nothing.
  EXPECT_EQ(scope_.resolve_decoded(url("/allowed/a%20b.png")), root_ / "allowed" / "a%20b.png");
}

TEST_F(AssetScopeOnDisk, AResolvedPathOfTheFileSystemMatchesAsARequestDoes) {
  // The file system's metadata queries and the page's commands resolve a
  // path themselves and ask with the real path.
  EXPECT_TRUE(scope_.contains(root_ / "allowed" / "sub dir" / "a b.png"));
  // contains() does not need the file to exist, whereas resolve_decoded() returns nothing for a
  // missing one.
  EXPECT_TRUE(scope_.contains(root_ / "allowed" / "not-there-yet.png"));
  EXPECT_FALSE(scope_.contains(root_ / "allowed"));
  EXPECT_FALSE(scope_.contains(root_ / "allowed-alias" / "sub dir" / "a b.png"));  // not resolved
  EXPECT_FALSE(scope_.contains(root_ / "outside" / "secret.png"));
}

TEST_F(AssetScopeOnDisk, RefusesWhatLeadsOutside) {
  // Escapes that would lead outside once decoded are the server's test.
  for (const std::string& rest :
       {std::string("/allowed/link-out.png"), std::string("/allowed/../outside/secret.png"),
        std::string("/allowed/sub dir/../../outside/secret.png"), std::string("/outside/secret.png"),
        std::string("/allowed/missing.png"), std::string("/allowed/x") + '\0' + "/../../outside/secret.png"}) {
    // link-out.png is spelled inside the folder but its target is outside, and the target decides.
    // The last case carries a NUL in the middle, with the climb out of the folder behind it.
    EXPECT_EQ(scope_.resolve_decoded(url(rest)), std::nullopt) << rest;
  }
  // Accepting a relative path would make the answer depend on the process's working directory.
  EXPECT_EQ(scope_.resolve_decoded("relative/path.png"), std::nullopt);
}

}  // namespace
}  // namespace tessavolta::platform
