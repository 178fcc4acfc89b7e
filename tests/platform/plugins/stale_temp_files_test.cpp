// A save that is killed leaves its temporary file beside the project; the
// next save or open of that project removes it, and nothing else.

#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <gtest/gtest.h>

#include <set>

#include "platform/plugins/atomic_file.h"
#include "platform/plugins/file_operations.h"
#include "support/test_support.h"

namespace tessavolta::platform {
namespace {
namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// A save killed between writing its temporary file and the rename: the
// process ends without any of its clean-up.
fs::path killed_save(const fs::path& target, const std::string& bytes) {
  int report[2];
  if (::pipe(report) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(report[0]);
    auto* temp = new SiblingTempFile(target);  // never destroyed
    temp->write_all(bytes);
    const std::string path = temp->path().string();
    ssize_t ignored = ::write(report[1], path.data(), path.size());
    (void)ignored;
    ::close(report[1]);
    ::pause();
  }
  ::close(report[1]);
  char buf[4096];
  std::string path;
  for (ssize_t n; (n = ::read(report[0], buf, sizeof buf)) > 0;) path.append(buf, static_cast<std::size_t>(n));
  ::close(report[0]);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return path;
}

class StaleTempFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir / "trip");
    grants.grant(dir / "trip", true, GrantOrigin::Project);
    write_file(project, "{\"saved\": 1}");
  }
  TempDir dir;
  FileGrants grants;
  FileOperations ops{grants, [](const fs::path&) { return false; }};
  fs::path project = dir / "trip" / "trip.slideshow.json";
};

TEST_F(StaleTempFiles, SaveAndOpenRemoveWhatKilledSavesLeft) {
  struct Case {
    const char* name;
    std::function<void()> act;
  };
  const std::vector<Case> cases = {
      {"save", [&] { ops.write_text_file(project.string(), "{\"saved\": 2}"); }},
      {"open", [&] { EXPECT_EQ(ops.read_text_file(project.string()), "{\"saved\": 1}"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(project, "{\"saved\": 1}");
    const fs::path left = killed_save(project, std::string(1 << 20, 'x'));
    ASSERT_FALSE(left.empty());
    ASSERT_TRUE(fs::exists(left));
    c.act();
    EXPECT_FALSE(fs::exists(left));
    EXPECT_EQ(names_in(dir / "trip"), std::set<std::string>{"trip.slideshow.json"});
  }
}

TEST_F(StaleTempFiles, OnlyUnheldTemporariesOfThatFileGo) {
  const fs::path trip = dir / "trip";
  // A write in progress holds its file locked.
  const fs::path live = trip / ".trip.slideshow.json.tmp-Live01";
  write_file(live, "being written");
  const int held = ::open(live.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  write_file(dir / "elsewhere.txt", "not ours");
  const std::vector<std::string> kept = {
      ".trip.slideshow.json.tmp-Live01",   // held
      ".other.slideshow.json.tmp-abc123",  // another file's
      ".trip.slideshow.json.tmp-abc12",    // not a temporary name
      ".trip.slideshow.json.tmp-abc1234",  // not a temporary name
      ".trip.slideshow.json.tmp-ab_123",   // not a temporary name
      "trip.slideshow.json.tmp-abc123",    // not hidden: not ours
      ".trip.slideshow.json.tmp-Link01",   // a link is never followed
      ".trip.slideshow.json.tmp-Dir001",   // a folder
  };
  for (const auto& name : kept) {
    if (name.ends_with("Link01")) {
      fs::create_symlink(dir / "elsewhere.txt", trip / name);
    } else if (name.ends_with("Dir001")) {
      fs::create_directories(trip / name);
    } else if (name != ".trip.slideshow.json.tmp-Live01") {
      write_file(trip / name, "x");
    }
  }
  write_file(trip / ".trip.slideshow.json.tmp-Dead01", "left by a killed save");
  const auto removed = remove_stale_temp_files(project);
  EXPECT_EQ(removed, std::vector<fs::path>{trip / ".trip.slideshow.json.tmp-Dead01"});
  for (const auto& name : kept) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(fs::exists(fs::symlink_status(trip / name)));
  }
  EXPECT_EQ(read_file(dir / "elsewhere.txt"), "not ours");
  ::close(held);
}

TEST_F(StaleTempFiles, OpeningAnyOtherFileRemovesNothing) {
  const fs::path notes = dir / "trip" / "notes.txt";
  write_file(notes, "notes");
  const fs::path left = killed_save(notes, "half");
  ASSERT_TRUE(fs::exists(left));
  EXPECT_EQ(ops.read_text_file(notes.string()), "notes");
  EXPECT_TRUE(fs::exists(left));
  // Its own next save does.
  ops.write_text_file(notes.string(), "more notes");
  EXPECT_FALSE(fs::exists(left));
}

}  // namespace
}  // namespace tessavolta::platform
