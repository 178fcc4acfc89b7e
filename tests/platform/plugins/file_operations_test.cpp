/*
 * Runs real file operations in a temporary directory and checks that each one respects the grants
 * before it touches the disk. FileOperations consults a shared FileGrants object and a predicate
 * for the asset scope, which admits metadata queries but not reading text. A refusal arrives as a
 * std::runtime_error whose message the tests inspect, and they then look at the disk to see that
 * nothing changed. Making a new folder can itself add a grant, so in the project tests the mkdir
 * has to come before the writes that rely on it.
 */
#include "platform/plugins/file_operations.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>

#include "support/test_support.h"

namespace tessavolta::platform {
namespace {
namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Gives each test three folders with different rights: granted is a project folder open to reading
// and writing, scope is reachable only through the asset predicate, and outside has no rights at
// all.
class FileOperationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir / "granted");
    fs::create_directories(dir / "scope");
    fs::create_directories(dir / "outside");
    write_file(dir / "outside" / "secret.txt", "secret");
    write_file(dir / "scope" / "clip.mp4", "12345");
    // This runs after ops has been constructed, yet ops sees the grant, because it works on the
    // fixture's own grants object.
    grants.grant(dir / "granted", true, GrantOrigin::Project);
  }
  std::string at(const std::string& relative) { return (dir.path() / relative).string(); }

  TempDir dir;
  FileGrants grants;
  // Declared last because its initialisers use dir and grants, and members are constructed in
  // order of declaration.
  FileOperations ops{grants, [this](const fs::path& p) { return path_is_within(p, dir / "scope"); }};
};

TEST_F(FileOperationsTest, RefusesEveryOperationOutsideTheGrants) {
  const std::string outside = at("outside/secret.txt");
  // Counts only a permission refusal. A runtime_error with other text, such as a missing file,
  // gives false, so an operation that fails for an unrelated reason cannot pass the checks.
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
  // Both ends of a copy are checked. Here the destination is granted, so the source causes the
  // refusal; in the next line the destination is at fault.
  EXPECT_TRUE(refused([&] { ops.copy_file(outside, at("granted/copy.txt")); }));
  EXPECT_TRUE(refused([&] { ops.copy_file(at("scope/clip.mp4"), at("outside/copy.mp4")); }));
  // Asking about a path outside must throw rather than answer true or false, since either answer
  // would tell the caller what is there.
  EXPECT_TRUE(refused([&] { ops.exists(outside); }));
  EXPECT_TRUE(refused([&] { ops.stat(outside); }));
  EXPECT_EQ(read_file(dir / "outside" / "secret.txt"), "secret");
}

TEST_F(FileOperationsTest, MetadataQueriesAlsoReachTheAssetScope) {
  EXPECT_TRUE(ops.exists(at("scope/clip.mp4")));
  // Within the scope a missing file is an ordinary false, not a refusal.
  EXPECT_FALSE(ops.exists(at("scope/missing.mp4")));
  auto info = ops.stat(at("scope/clip.mp4"));
  EXPECT_EQ(info["size"], 5);
  EXPECT_EQ(info["isFile"], true);
  EXPECT_TRUE(info["mtime"].is_number());
  // The scope opens metadata only: the clip that stat just described still cannot be read as text.
  EXPECT_THROW(ops.read_text_file(at("scope/clip.mp4")), std::runtime_error);
}

TEST_F(FileOperationsTest, ReadDirReportsEachEntryItself) {
  fs::create_directory(dir / "granted" / "folder");
  write_file(dir / "granted" / "file.txt", "");
  fs::create_symlink(dir / "granted" / "file.txt", dir / "granted" / "link");
  auto entries = ops.read_dir(at("granted"));
  std::map<std::string, nlohmann::json> by_name;
  // Directory iteration has no fixed order, so the entries are looked up by name.
  for (const auto& e : entries) by_name[e["name"]] = e;
  ASSERT_EQ(by_name.size(), 3u);
  EXPECT_EQ(by_name["folder"]["isDirectory"], true);
  EXPECT_EQ(by_name["file.txt"]["isFile"], true);
  EXPECT_EQ(by_name["link"]["isSymlink"], true);
  // The link points to a regular file; false here shows that the entry is described without
  // following it.
  EXPECT_EQ(by_name["link"]["isFile"], false);
}

TEST_F(FileOperationsTest, CopyNeverOverwrites) {
  write_file(dir / "granted" / "a.txt", "new");
  write_file(dir / "granted" / "b.txt", "old");
  EXPECT_THROW(ops.copy_file(at("granted/a.txt"), at("granted/b.txt")), std::runtime_error);
  EXPECT_EQ(read_file(dir / "granted" / "b.txt"), "old");
  // A dangling link at the destination is not followed out of the grant.
  fs::create_symlink(dir / "outside" / "planted.txt", dir / "granted" / "dangling");
  // fs::exists follows links and reports a dangling one as absent, so an existence test alone
  // would let this copy through and create planted.txt outside.
  EXPECT_THROW(ops.copy_file(at("granted/a.txt"), at("granted/dangling")), std::runtime_error);
  EXPECT_FALSE(fs::exists(dir / "outside" / "planted.txt"));

  ops.copy_file(at("granted/a.txt"), at("granted/c.txt"));
  EXPECT_EQ(read_file(dir / "granted" / "c.txt"), "new");
}

TEST_F(FileOperationsTest, WriteIsAtomicAndKeepsPermissions) {
  fs::path file = dir / "granted" / "project.slideshow.json";
  ops.write_text_file(file.string(), "first");
  ::chmod(file.c_str(), 0600);
  // Replacing the file with a newly made one would give it default permissions, so the mode of the
  // old file, 0600 here, has to be carried over.
  ops.write_text_file(file.string(), "second");
  EXPECT_EQ(read_file(file), "second");
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // No temporary files are left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "granted"), fs::directory_iterator()), 1);
  // A write through a link inside the grant that points out is refused.
  fs::create_symlink(dir / "outside" / "secret.txt", dir / "granted" / "to-secret");
  // The link's own path lies in the grant, but a write is judged by the target it would reach.
  EXPECT_THROW(ops.write_text_file(at("granted/to-secret"), "x"), std::runtime_error);
  EXPECT_EQ(read_file(dir / "outside" / "secret.txt"), "secret");
}

// Start opens a pending text, Middle adds to it, and End adds the last piece and writes the file.
// The pending text lives in ops between calls, so the order of the calls matters.
TEST_F(FileOperationsTest, ATextSentInPartsIsWrittenWholeWhenItsLastPartComes) {
  const fs::path file = dir / "granted" / "big.slideshow.json";
  write_file(file, "old");
  ops.write_text_file(file.string(), "{\"a\":", TextPart::Start);
  ops.write_text_file(file.string(), "1,\"b\":", TextPart::Middle);
  EXPECT_EQ(read_file(file), "old");  // nothing lands before the last part
  ops.write_text_file(file.string(), "2}", TextPart::End);
  EXPECT_EQ(read_file(file), "{\"a\":1,\"b\":2}");

  // A new start drops what an unfinished write left; a part without its start is refused.
  ops.write_text_file(file.string(), "left over", TextPart::Start);
  // Had the earlier start survived, the file would end up as "left over[]" instead of "[]".
  ops.write_text_file(file.string(), "[", TextPart::Start);
  ops.write_text_file(file.string(), "]", TextPart::End);
  EXPECT_EQ(read_file(file), "[]");
  // The End above used up the pending text, so another End or Middle has nothing to add to and
  // must not replace the file with a fragment.
  EXPECT_THROW(ops.write_text_file(file.string(), "x", TextPart::End), std::runtime_error);
  EXPECT_THROW(ops.write_text_file(file.string(), "x", TextPart::Middle), std::runtime_error);
  EXPECT_EQ(read_file(file), "[]");

  // Every part is checked against the grants.
  EXPECT_THROW(ops.write_text_file(at("outside/secret.txt"), "x", TextPart::Start), std::runtime_error);
  EXPECT_EQ(read_file(dir / "outside" / "secret.txt"), "secret");
}

TEST_F(FileOperationsTest, AWriteLargerThanAFileMayBeReadIsRefusedInPlainWords) {
  const fs::path file = dir / "granted" / "huge.slideshow.json";
  // Two halves of 32 MiB reach the limit of 64 MiB exactly and are still accepted; the single byte
  // sent with End goes past it.
  const std::string part(kMaxTextFileBytes / 2, 'x');
  ops.write_text_file(file.string(), part, TextPart::Start);
  ops.write_text_file(file.string(), part, TextPart::Middle);
  try {
    ops.write_text_file(file.string(), "x", TextPart::End);
    FAIL() << "a text past the limit was written";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("larger than 64 MiB, the most a text or project file may be"),
              std::string::npos)
        << error.what();
  }
  // The file never existed before, so even a partly written one would show up here.
  EXPECT_FALSE(fs::exists(file));
  // What the refused write held is dropped: the next write starts afresh.
  EXPECT_THROW(ops.write_text_file(file.string(), "x", TextPart::End), std::runtime_error);
}

TEST_F(FileOperationsTest, ReadReplacesInvalidUtf8) {
  // The byte 0xff cannot occur in UTF-8 and comes back as U+FFFD, encoded as ef bf bd. The literal
  // is split because "b" is a hex digit and would otherwise be taken into the escape.
  write_file(dir / "granted" / "bad.txt",
             "a\xff"
             "b");
  EXPECT_EQ(ops.read_text_file(at("granted/bad.txt")),
            "a\xef\xbf\xbd"
            "b");
}

// Opening a pipe without a writer can block and /dev/zero has no end, so the kind of file must be
// checked before its content is read, and the size bounded as well.
TEST_F(FileOperationsTest, ReadsWholeOnlyBoundedRegularFiles) {
  ASSERT_EQ(::mkfifo((dir / "granted" / "pipe.slideshow.json").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir / "granted" / "zero.slideshow.json");
  // The device itself readable, so that what refuses it is what it is.
  grants.grant("/dev/zero", false, GrantOrigin::Project);
  // Sparse: one byte past the bound costs no disk.
  write_file(dir / "granted" / "huge.slideshow.json", "");
  fs::resize_file(dir / "granted" / "huge.slideshow.json", kMaxTextFileBytes + 1);
  struct Case {
    const char* name;
    const char* file;
    const char* reason;
  };
  // The reason is compared too, so that each file is refused for what it is and not by some other
  // check.
  for (const Case& c : {Case{"a named pipe", "pipe.slideshow.json", "not a regular file"},
                        Case{"a link to a device", "zero.slideshow.json", "not a regular file"},
                        Case{"a file past the bound", "huge.slideshow.json", "larger than 64 MiB"}}) {
    SCOPED_TRACE(c.name);
    try {
      ops.read_text_file(at(std::string("granted/") + c.file));
      ADD_FAILURE() << "read";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
    }
  }
  // The bound is inclusive: a file of exactly kMaxTextFileBytes is read whole.
  write_file(dir / "granted" / "huge.slideshow.json", std::string(kMaxTextFileBytes, ' '));
  EXPECT_EQ(ops.read_text_file(at("granted/huge.slideshow.json")).size(), kMaxTextFileBytes);
}

TEST_F(FileOperationsTest, MkdirAndRemove) {
  ops.mkdir(at("granted/x/y/z"), true);
  EXPECT_TRUE(fs::is_directory(dir / "granted" / "x" / "y" / "z"));
  ops.mkdir(at("granted/x/y/z"), true);  // already there: fine
  // Without the recursive flag an existing folder is an error, so a caller can tell that it did
  // not make the folder.
  EXPECT_THROW(ops.mkdir(at("granted/x/y/z"), false), std::runtime_error);
  EXPECT_THROW(ops.remove(at("granted/x"), false), std::runtime_error);  // not empty
  // Removing a link removes the link, not what it points to.
  fs::create_directory_symlink(dir / "outside", dir / "granted" / "x" / "out");
  // The recursive removal meets the link "out" on its way; following it would empty the outside
  // folder, which the last check rules out.
  ops.remove(at("granted/x"), true);
  EXPECT_FALSE(fs::exists(dir / "granted" / "x"));
  EXPECT_TRUE(fs::exists(dir / "outside" / "secret.txt"));
}

// A folder picked to import from: everything in it may be read, nothing in
// it changed, and no export written over it.
class ReadOnlyPick : public FileOperationsTest {
 protected:
  void SetUp() override {
    // The base set-up comes first because it makes the outside folder that picked.jpg is written
    // into.
    FileOperationsTest::SetUp();
    fs::create_directories(dir / "Library" / "2024");
    write_file(dir / "Library" / "photo.jpg", "photo");
    write_file(dir / "Library" / "2024" / "b.jpg", "b");
    grants.grant(dir / "Library", true, GrantOrigin::OpenPick);
    grants.grant(dir / "outside" / "picked.jpg", false, GrantOrigin::OpenPick);
    write_file(dir / "outside" / "picked.jpg", "picked");
  }
  // Returns the message of the runtime_error, or an empty string when the action went through, so
  // comparing with "" tells whether it was refused.
  static std::string refusal_of(const std::function<void()>& action) {
    try {
      action();
    } catch (const std::runtime_error& error) {
      return error.what();
    }
    return "";
  }
};

TEST_F(ReadOnlyPick, ReadsButNeverChangesWhatWasPicked) {
  EXPECT_EQ(ops.read_text_file(at("Library/photo.jpg")), "photo");
  EXPECT_EQ(ops.read_dir(at("Library")).size(), 2u);
  EXPECT_EQ(ops.stat(at("outside/picked.jpg"))["size"], 6);
  // The source needs only the right to read; the right to write comes from the project grant on
  // the destination.
  ops.copy_file(at("Library/photo.jpg"), at("granted/copy.jpg"));  // importing a copy into the project

  // Covers overwriting, creating, removing, copying in and making folders. The mkdir on 2024 is
  // refused although the folder exists and nothing would change, and "deeper" fails because its
  // parent was not picked itself.
  const std::function<void()> changes[] = {
      [&] { ops.write_text_file(at("Library/photo.jpg"), "gone"); },
      [&] { ops.write_text_file(at("Library/new.txt"), "x"); },
      [&] { ops.write_text_file(at("outside/picked.jpg"), "gone"); },
      [&] { ops.remove(at("Library/2024"), true); },
      [&] { ops.remove(at("Library/photo.jpg"), false); },
      [&] { ops.remove(at("outside/picked.jpg"), false); },
      [&] { ops.copy_file(at("granted/copy.jpg"), at("Library/copy.jpg")); },
      [&] { ops.mkdir(at("Library/2024"), true); },
      [&] { ops.mkdir(at("Library/2024/deeper"), true); },
  };
  for (const auto& change : changes) {
    const std::string refusal = refusal_of(change);
    EXPECT_TRUE(refusal.starts_with("Not allowed to")) << refusal;
    // The message has to explain that the place is readable but not writable, which the opening
    // words alone do not say.
    EXPECT_NE(refusal.find("may only be read"), std::string::npos) << refusal;
  }
  EXPECT_EQ(read_file(dir / "Library" / "photo.jpg"), "photo");
  EXPECT_EQ(read_file(dir / "Library" / "2024" / "b.jpg"), "b");
  EXPECT_EQ(read_file(dir / "outside" / "picked.jpg"), "picked");
  EXPECT_FALSE(fs::exists(dir / "Library" / "new.txt"));
  EXPECT_FALSE(fs::exists(dir / "Library" / "copy.jpg"));
  EXPECT_FALSE(fs::exists(dir / "Library" / "2024" / "deeper"));
  EXPECT_FALSE(grants.allows_output(dir / "Library" / "photo.jpg"));
}

// Creating a project picks its location in the folder dialog and makes the
// project's folder inside: that new folder is the project's own.
TEST_F(ReadOnlyPick, AFolderMadeNewInsideAPickedFolderIsTheProjectsOwn) {
  // my-show is new and lies directly inside the picked Library, so making it also records a
  // project grant; without this call the write below would be refused.
  ops.mkdir(at("Library/my-show"), true);
  ops.write_text_file(at("Library/my-show/my-show.slideshow.json"), "{}");
  ops.mkdir(at("Library/my-show/visuals"), true);
  // The copy crosses two grants: it reads from the read-only pick and writes into the project
  // folder nested in it.
  ops.copy_file(at("Library/photo.jpg"), at("Library/my-show/visuals/photo.jpg"));
  ops.remove(at("Library/my-show/visuals/photo.jpg"), false);
  EXPECT_TRUE(grants.allows_output(dir / "Library" / "my-show" / "film.mp4"));
  // The folder it was made in stays read-only.
  EXPECT_NE(refusal_of([&] { ops.write_text_file(at("Library/photo.jpg"), "gone"); }), "");
  EXPECT_EQ(read_file(dir / "Library" / "photo.jpg"), "photo");
}

TEST_F(ReadOnlyPick, AFolderThatWasThereAlreadyDoesNotBecomeAProjectFolder) {
  // If a mkdir on an existing folder added a project grant, the user's own photos in 2024 would
  // become writable.
  EXPECT_NE(refusal_of([&] { ops.mkdir(at("Library/2024"), false); }), "");
  EXPECT_NE(refusal_of([&] { ops.write_text_file(at("Library/2024/2024.slideshow.json"), "{}"); }), "");
  EXPECT_FALSE(grants.allows(dir / "Library" / "2024" / "b.jpg", GrantUse::Write));
  fs::create_symlink(dir / "outside", dir / "Library" / "link");
  // A recursive mkdir normally accepts a folder that is already there, and this link leads to one;
  // granting its target would open the outside folder to writing.
  EXPECT_NE(refusal_of([&] { ops.mkdir(at("Library/link"), true); }), "");
  EXPECT_FALSE(grants.allows(dir / "outside" / "secret.txt", GrantUse::Write));
  // Only directly inside the picked folder, and only there.
  EXPECT_NE(refusal_of([&] { ops.mkdir(at("Library/2024/show"), true); }), "");
  // Only picked.jpg was picked in this folder, and a file pick gives no right to make folders
  // beside it.
  EXPECT_NE(refusal_of([&] { ops.mkdir(at("outside/show"), true); }), "");
  EXPECT_FALSE(fs::exists(dir / "Library" / "2024" / "show"));
  EXPECT_FALSE(fs::exists(dir / "outside" / "show"));
}

// An accepted path comes back as it was given, whether it is a file, a folder or something known
// only through the asset scope.
TEST_F(ReadOnlyPick, RevealTakesOnlyWhatThePageMayRead) {
  EXPECT_EQ(ops.revealable(at("Library/photo.jpg")), at("Library/photo.jpg"));
  EXPECT_EQ(ops.revealable(at("scope/clip.mp4")), at("scope/clip.mp4"));
  EXPECT_EQ(ops.revealable(at("granted")), at("granted"));
  // Outside, the refusal reads the same whether the entry exists or not.
  const std::string there = refusal_of([&] { ops.revealable(at("outside/secret.txt")); });
  const std::string absent = refusal_of([&] { ops.revealable(at("outside/absent.txt")); });
  EXPECT_TRUE(there.starts_with("Not allowed to reveal " + at("outside/secret.txt") + ":")) << there;
  // The two paths differ, so only the text from the first colon on is compared; a different reason
  // would reveal which of the files exists.
  EXPECT_EQ(absent.substr(absent.find(':')), there.substr(there.find(':')));
  // The last path carries a NUL after a readable name. Passed on as a C string it would end at
  // photo.jpg, so the check must look at the whole string.
  for (const std::string& path : {std::string("/etc/passwd"), std::string("/"), at("Library/../outside/secret.txt"),
                                  std::string("relative/photo.jpg"), at("Library/photo.jpg") + '\0' + "x"}) {
    EXPECT_NE(refusal_of([&] { ops.revealable(path); }), "") << path;
  }
}

}  // namespace
}  // namespace tessavolta::platform
