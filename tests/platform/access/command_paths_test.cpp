/*
 * Checks the function that page_path_check() makes from an asset scope and the user's grants: for
 * a path and a use it returns nothing when allowed, or the refusal text. Reading is open inside
 * the scope and for what a dialog granted; writing needs a file picked for saving, or certain
 * names derived from it in the same folder. The fixture sets up a tree, its links and the grants
 * first and makes the check last.
 */
#include "platform/access/command_paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace tessavolta::platform {
namespace {
namespace fs = std::filesystem;

class PagePathCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tessavolta-paths-XXXXXX";
    // mkdtemp() fills in the X's in place, so it needs a writable array and not a literal. The
    // canonical path keeps a linked /tmp from upsetting comparisons with real paths.
    root_ = fs::canonical(mkdtemp(tmpl));
    for (const char* d : {"scope/photos", "outside", "exports"}) fs::create_directories(root_ / d);
    touch(root_ / "scope" / "photos" / "a.jpg");
    touch(root_ / "outside" / "secret.jpg");
    touch(root_ / "outside" / "precious-notes.txt");
    // This link is in the scope by name only, since its target is outside.
    fs::create_symlink(root_ / "outside" / "secret.jpg", root_ / "scope" / "photos" / "link-out.jpg");
    // This name has the form of a permitted output, but writing to it would overwrite the notes it
    // points to.
    fs::create_symlink(root_ / "outside" / "precious-notes.txt", root_ / "exports" / "film-stem-x.wav");
    scope_ = std::make_unique<AssetScope>(std::vector<ScopeEntry>{{root_ / "scope", true}}, std::vector<ScopeEntry>{});
    // As the export's save dialog grants what the user chose.
    grants_.grant(root_ / "exports" / "film.mp4", false, GrantOrigin::SavePick);
    // As the import's open dialogs grant what the user picked, wherever it lies.
    grants_.grant(root_ / "picked", true, GrantOrigin::OpenPick);
    // With false the grant covers this one file, so secret.jpg in the same folder stays closed;
    // the true above covers a folder and what lies below it.
    grants_.grant(root_ / "outside" / "picked-file.jpg", false, GrantOrigin::OpenPick);
    check_ = page_path_check(*scope_, grants_);
  }
  void TearDown() override { fs::remove_all(root_); }
  static void touch(const fs::path& p) { std::ofstream(p) << "x"; }
  // The path operator does not tidy up "..", so such parts reach the check as written.
  std::string at(const std::string& rest) const { return (root_ / rest).string(); }

  fs::path root_;
  std::unique_ptr<AssetScope> scope_;
  FileGrants grants_;
  // Declared after the scope and the grants, so it is destroyed before them.
  PathCheck check_;
};

TEST_F(PagePathCheck, MediaMustLieInsideTheAssetScopeOrWhatTheUserPicked) {
  struct Case {
    std::string path;
    bool allowed;
  } cases[] = {
      {at("scope/photos/a.jpg"), true},
      {at("scope/photos/not-yet-there.jpg"), true},  // the probe then says "not_found"
      {at("outside/secret.jpg"), false},
      {at("scope/photos/link-out.jpg"), false},
      {at("scope/photos/../../outside/secret.jpg"), false},
      {at("scope/../outside/secret.jpg"), false},
      {at("scope"), false},  // the folder itself is no media file in it
      {"scope/photos/a.jpg", false},
      {"", false},
      {at("scope/photos/a.jpg") + std::string(1, '\0') + ".png", false},
      {at("exports/film.mp4"), true},  // chosen in a dialog: what the user chose may be read
      {at("picked/a.jpg"), true},      // inside a folder picked in an open dialog
      {at("picked/deep/b.jpg"), true},
      {at("picked-not/a.jpg"), false},
      {at("outside/picked-file.jpg"), true},
      {at("outside/picked-file.jpg.bak"), false},
  };
  // No refusal means allowed. "picked-not" shares its first letters with the granted folder but is
  // another component, so it is refused. In the NUL case the part before the NUL is an allowed
  // file, and the path is refused all the same.
  for (const auto& c : cases) {
    auto refusal = check_(c.path, PathUse::Read);
    EXPECT_EQ(!refusal, c.allowed) << c.path << ": " << refusal.value_or("");
    if (refusal) {
      EXPECT_TRUE(refusal->starts_with("Not allowed to read")) << *refusal;
    }
  }
  EXPECT_EQ(check_(at("outside/secret.jpg"), PathUse::Read),
            "Not allowed to read " + at("outside/secret.jpg") +
                ": it is outside the folders the app may read: choose it with Add files");
}

TEST_F(PagePathCheck, OutputsMustBeGrantedOrNamedAfterAGrantedFileBesideIt) {
  struct Case {
    std::string path;
    bool allowed;
  } cases[] = {
      {at("exports/film.mp4"), true},
      {at("exports/../exports/film.mp4"), true},
      {at("exports/film-mixdown.wav"), true},
      {at("exports/film-stem-clip_1.wav"), true},
      {at("exports/film-stem-x.wav"), false},  // a link out of the folder: what it points to is not granted
      {at("exports/film-.wav"), false},
      {at("exports/film.wav"), false},
      {at("exports/film-notes.txt"), false},
      {at("exports/other.mp4"), false},
      {at("exports/films-mixdown.wav"), false},
      {at("outside/film-mixdown.wav"), false},
      {at("outside/precious-notes.txt"), false},
      {at("scope/photos/a.jpg"), false},  // inside the scope, but never chosen as an output
      {at("picked/a.jpg"), false},        // picked to be read, never to be written over
      {at("picked/a-mixdown.wav"), false},
      {at("outside/picked-file-mixdown.wav"), false},
      {at("exports/film.mp4") + std::string(1, '\0') + ".wav", false},
      {"exports/film.mp4", false},
  };
  // The grant is for film.mp4, so film-mixdown.wav passes, while films-mixdown.wav has another
  // stem and film-.wav has nothing after the hyphen. film-notes.txt shows that the stem alone is
  // not enough. film.mp4 is not on disk, so a granted output need not exist yet.
  for (const auto& c : cases) {
    auto refusal = check_(c.path, PathUse::Write);
    EXPECT_EQ(!refusal, c.allowed) << c.path << ": " << refusal.value_or("");
    if (refusal) {
      EXPECT_TRUE(refusal->starts_with("Not allowed to write")) << *refusal;
    }
  }
  EXPECT_EQ(
      check_(at("outside/precious-notes.txt"), PathUse::Write),
      "Not allowed to write " + at("outside/precious-notes.txt") + ": choose it in the export's save dialog first");
}

TEST_F(PagePathCheck, MessagesShowValidTextAndNotAWholeHugePath) {
  // The bytes FF and FE never occur in UTF-8, yet a Linux file name may hold them.
  const std::string odd = at("outside/\xff\xfe.jpg");
  auto refusal = check_(odd, PathUse::Read);
  ASSERT_TRUE(refusal);
  // These three bytes are U+FFFD, the replacement character, so the message stays valid text.
  EXPECT_NE(refusal->find("\xEF\xBF\xBD"), std::string::npos) << *refusal;
  // About a million letters, far more than the system takes as a path: this must end in a refusal,
  // not in an exception.
  const std::string huge = "/" + std::string(1 << 20, 'a');
  refusal = check_(huge, PathUse::Write);
  ASSERT_TRUE(refusal);
  // The limit of 400 bytes can hold only if the path is shortened in the message.
  EXPECT_LT(refusal->size(), 400u);
}

}  // namespace
}  // namespace tessavolta::platform
