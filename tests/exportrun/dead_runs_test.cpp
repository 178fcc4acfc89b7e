// What unlucky runs must not do: a disk that fills up must not turn into an
// "ok" over the user's file, an export whose process is killed must not
// leave its encoders running, and what a killed export left in the
// temporary folder is cleared by the next one.

#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "export/export.h"
#include "export/output_guard.h"
#include "export/paths/stale_leftovers.h"
#include "export/result.h"
#include "export/tool/tool_run.h"
#include "process/child_process.h"
#include "support/dispatch_tool.h"
#include "support/environment.h"
#include "support/fixtures.h"
#include "support/requests.h"
#include "support/temp_dir.h"

namespace tessavolta {
namespace {

using namespace tessavolta::testing;
namespace fs = std::filesystem;

std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// A small tmpfs, unmounted at the end.
class SmallDisk {
 public:
  SmallDisk(const fs::path& where, std::size_t bytes) : path_(where) {
    fs::create_directories(where);
    const std::string options = "size=" + std::to_string(bytes);
    mounted_ = ::mount("tmpfs", where.c_str(), "tmpfs", 0, options.c_str()) == 0;
    if (!mounted_) error_ = std::strerror(errno);
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }
  std::uint64_t free_bytes() const {
    struct statvfs s;
    return ::statvfs(path_.c_str(), &s) == 0 ? static_cast<std::uint64_t>(s.f_bavail) * s.f_frsize : 0;
  }
  // Takes space until only `left` bytes remain free.
  void fill_leaving(std::uint64_t left) const {
    const std::uint64_t free = free_bytes();
    if (free <= left) return;
    std::ofstream(path_ / "filler", std::ios::binary) << std::string(free - left, '\0');
  }

 private:
  fs::path path_;
  bool mounted_ = false;
  std::string error_;
};

class DeadRuns : public ::testing::Test {
 protected:
  // Every test its own export slot.
  ExportSession session;
  TempDir dir{"dead-runs"};
  void SetUp() override {
    make_flash_clip(dir / "clip.mp4", 640, 360, 4.0);
    make_tone(dir / "song.wav", 4.0);
  }
  RunExportRequest film(const fs::path& output) const {
    VideoSegmentInput clip = visual("c1", "v", 0, 4000);
    return request(
        "muxed", output, 4000, {clip}, {sound("a1", "s", 0, 4000)},
        {asset("v", dir / "clip.mp4", "video", 640, 360, 4000), asset("s", dir / "song.wav", "song", 0, 0, 4000)});
  }
};

TEST_F(DeadRuns, FullDiskNeverReplacesTheUsersFile) {
  // How large the finished film is, measured on a disk with room.
  const auto reference = run_export_blocking(session, film(dir / "reference.mp4"), nullptr);
  ASSERT_TRUE(reference.is_ok()) << reference.failure().message;
  const std::uint64_t film_bytes = fs::file_size(dir / "reference.mp4");
  const std::string existing = "the user's film of last summer";

  // The disk runs out at several points: early in the encode, while the
  // index is written at the end (where ffmpeg has been seen to end with
  // status 0), and while the index is moved to the front.
  for (const double share : {0.3, 0.6, 0.86, 0.95, 0.99}) {
    SCOPED_TRACE("free space for " + std::to_string(share) + " of the film");
    SmallDisk disk(dir / "disk", film_bytes * 3);
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here (" << disk.error() << ")";
    const fs::path output = dir / "disk" / "film.mp4";
    std::ofstream(output) << existing;
    disk.fill_leaving(static_cast<std::uint64_t>(static_cast<double>(film_bytes) * share));
    const auto before = names_in(dir / "disk");

    const auto result = run_export_blocking(session, film(output), nullptr);
    ASSERT_FALSE(result.is_ok());
    EXPECT_EQ(result.failure().code, ExportErrorCode::FfmpegFailed) << result.failure().message;
    EXPECT_EQ(file_bytes(output), existing);
    EXPECT_EQ(names_in(dir / "disk"), before);  // no partial file left
  }
  // With room, the same export replaces the file.
  SmallDisk roomy(dir / "disk", film_bytes * 3);
  ASSERT_TRUE(roomy.mounted());
  const fs::path output = dir / "disk" / "film.mp4";
  std::ofstream(output) << existing;
  const auto result = run_export_blocking(session, film(output), nullptr);
  ASSERT_TRUE(result.is_ok()) << result.failure().message;
  EXPECT_EQ(fs::file_size(output), film_bytes);
  EXPECT_EQ(names_in(dir / "disk"), std::set<std::string>{"film.mp4"});
}

// A pid that belonged to a process that has ended and been reaped.
pid_t dead_pid() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

std::uint64_t now_ns() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
}

TEST_F(DeadRuns, StaleJobFoldersAreTheOnesOfGoneProcesses) {
  const fs::path tmp = dir / "tmp";
  fs::create_directories(tmp);
  const std::string self = std::to_string(::getpid());
  const std::string dead = std::to_string(dead_pid());
  const std::string now = std::to_string(now_ns());
  struct Case {
    std::string name;
    enum { Folder, File, Link, OtherUsersFolder } kind;
    bool removed;
  };
  std::vector<Case> cases = {
      {"slideshow-export-segment-" + dead + "-_tmp-" + now, Case::Folder, false},
      {"slideshow-export-piece-" + dead + "-_tmp-" + now, Case::Folder, false},
  };
  // The pieces path's folders, and the segment files' folders (which the
  // pieces path's folders were too, in earlier versions).
  for (const std::string prefix : {"slideshow-export-pieces-", "slideshow-export-segments-"}) {
    const std::vector<Case> of_prefix = {
        {prefix + dead + "-_tmp_film_mp4-" + now, Case::Folder, true},
        {prefix + dead + "--" + now, Case::Folder, true},
        // This process runs, and made the folder after it started.
        {prefix + self + "-_tmp_film_mp4-" + now, Case::Folder, false},
        // The same number, but the folder is older than this process: an
        // earlier process of that number made it.
        {prefix + self + "-_tmp_film_mp4-1000000000", Case::Folder, true},
        {prefix + dead + "-_tmp_x-" + now, Case::File, false},
        {prefix + dead + "-_tmp_y-" + now, Case::Link, false},
        {prefix + dead + "-_tmp_z-" + now, Case::OtherUsersFolder, false},
        {prefix + "notapid-_tmp_film_mp4-" + now, Case::Folder, false},
    };
    cases.insert(cases.end(), of_prefix.begin(), of_prefix.end());
  }
  for (const Case& c : cases) {
    const fs::path p = tmp / c.name;
    switch (c.kind) {
      case Case::Folder:
        fs::create_directories(p / "inner");
        std::ofstream(p / "inner" / "segment-0000.mkv") << "lossless";
        break;
      case Case::File:
        std::ofstream(p) << "not a folder";
        break;
      case Case::Link:
        fs::create_directories(tmp / "target");
        fs::create_directory_symlink(tmp / "target", p);
        break;
      case Case::OtherUsersFolder:
        fs::create_directories(p);
        ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
        break;
    }
  }
  const auto removed = remove_stale_job_folders(tmp);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fs::exists(fs::symlink_status(tmp / c.name)), !c.removed);
    EXPECT_EQ(std::count(removed.begin(), removed.end(), tmp / c.name), c.removed ? 1 : 0);
  }
  EXPECT_TRUE(fs::exists(tmp / "target"));
}

TEST_F(DeadRuns, StalePartialFilesAreTheOnesOfGoneProcessesAndNothingElse) {
  // The markers live in a temporary folder, their partial files beside
  // outputs elsewhere.
  const fs::path tmp = dir / "tmp";
  const fs::path out = dir / "films";
  fs::create_directories(tmp);
  fs::create_directories(out);
  const long self = ::getpid();
  const long dead = dead_pid();
  const std::uint64_t now = now_ns();
  struct Case {
    std::string marker;
    fs::path target;      // what the marker links to
    bool target_is_file;  // made as a plain file (else left absent)
    bool target_removed;
    bool marker_removed;
  };
  const std::vector<Case> cases = {
      {partial_marker_name(dead, "a1", now), out / partial_file_name("film.mp4", "a1"), true, true, true},
      // A marker whose file was already moved into place.
      {partial_marker_name(dead, "a2", now), out / partial_file_name("gone.mp4", "a2"), false, false, true},
      // This process runs and made the marker after it started.
      {partial_marker_name(self, "a3", now), out / partial_file_name("live.mp4", "a3"), true, false, false},
      // The same number, but an earlier process of it made the marker.
      {partial_marker_name(self, "a4", 1000000000), out / partial_file_name("old.mp4", "a4"), true, true, true},
      // Links that name a user's file are never followed to remove it.
      {partial_marker_name(dead, "a5", now), out / "film.mp4", true, false, true},
      {partial_marker_name(dead, "a6", now), out / "film.mp4.partial", true, false, true},
      {partial_marker_name(dead, "a7", now), out / partial_file_name("other.mp4", "zz"), true, false, true},
      {partial_marker_name(dead, "a8", now), out, false, false, true},
  };
  for (const Case& c : cases) {
    if (c.target_is_file) std::ofstream(c.target) << "bytes";
    fs::create_symlink(c.target, tmp / c.marker);
  }
  // A marker that is no link, and a name of another kind.
  std::ofstream(tmp / partial_marker_name(dead, "b1", now)) << "not a link";
  fs::create_symlink(out / partial_file_name("x.mp4", "b2"),
                     tmp / ("slideshow-export-partials-" + std::to_string(dead) + "-b2-1"));
  std::ofstream(out / partial_file_name("x.mp4", "b2")) << "bytes";

  const auto removed = remove_stale_partial_outputs(tmp);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.marker);
    EXPECT_EQ(fs::exists(fs::symlink_status(tmp / c.marker)), !c.marker_removed);
    if (c.target_is_file) {
      EXPECT_EQ(fs::exists(c.target), !c.target_removed);
    }
    EXPECT_EQ(std::count(removed.begin(), removed.end(), c.target), c.target_removed ? 1 : 0);
  }
  EXPECT_TRUE(fs::exists(tmp / partial_marker_name(dead, "b1", now)));
  EXPECT_TRUE(fs::exists(out / partial_file_name("x.mp4", "b2")));
  EXPECT_TRUE(fs::is_directory(out));
}

struct Orphans {
  std::vector<int> statuses;
};

// Waits for every descendant that was handed to this process (a subreaper)
// after its parent died, and for nothing else: each such wait returns when
// the process has ended, with no time limit guessed.
Orphans reap_orphans() {
  Orphans out;
  for (;;) {
    int status = 0;
    const pid_t pid = ::waitpid(-1, &status, 0);
    if (pid < 0 && errno == EINTR) continue;
    if (pid < 0) break;
    out.statuses.push_back(status);
  }
  return out;
}

TEST_F(DeadRuns, KilledExportLeavesNoEncoderRunningAndItsFolderGoesNext) {
  // A temporary folder of its own: any export that starts meanwhile in a
  // test running beside this one would remove the killed run's folder first.
  TempDir temp{"dead-runs-temp"};
  ScopedEnv private_temp{"TMPDIR", temp.str()};
  // Long enough that the kill lands while its encoders work: 30 clips make a
  // job of many pieces, several encoders at once, and each clip holds its
  // last frame for far longer than the kill takes to follow the report.
  nlohmann::json segments = nlohmann::json::array();
  for (int i = 0; i < 30; ++i) {
    segments.push_back({{"clipId", "c" + std::to_string(i)},
                        {"assetId", "v"},
                        {"timelineStartMs", i * 60000},
                        {"timelineEndMs", (i + 1) * 60000},
                        {"transform", {{"mode", "static"}}}});
  }
  const fs::path output = dir / "film.mp4";
  std::ofstream(output) << "the user's film";
  nlohmann::json request_json = {{"job",
                                  {{"kind", "video_only"},
                                   {"outputPath", output.string()},
                                   {"ir",
                                    {{"totalDurationMs", 1800000},
                                     {"canvas", {{"width", 640}, {"height", 360}, {"fps", 30}}},
                                     {"videoSegments", segments},
                                     {"audioSegments", nlohmann::json::array()}}}}},
                                 {"assets",
                                  {{{"assetId", "v"},
                                    {"path", (dir / "clip.mp4").string()},
                                    {"kind", "video"},
                                    {"width", 640},
                                    {"height", 360},
                                    {"durationMs", 4000}}}}};
  const nlohmann::json args = {{"request", request_json}, {"onProgress", "channel"}};

  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  auto tool = ChildProcess::spawn(dispatch_tool_path(), {"run_export", args.dump()});
  ASSERT_TRUE(tool);
  const pid_t tool_pid = tool->pid();
  // The first progress line that only an encoder's own report can give: a
  // piece part-way done.
  {
    FILE* lines = ::fdopen(tool->take_stdout(), "r");
    ASSERT_TRUE(lines);
    char buf[8192];
    bool encoding = false;
    while (!encoding && std::fgets(buf, sizeof buf, lines)) {
      const auto line = nlohmann::json::parse(buf, nullptr, false);
      if (!line.contains("progress")) continue;
      const auto& p = line["progress"];
      encoding = p.value("phase", "") == "encode_segments" && p.value("outTimeMs", 0) > 0;
    }
    ASSERT_TRUE(encoding) << "the export ended before any encoder reported";
    ::kill(tool_pid, SIGKILL);
    EXPECT_FALSE(tool->wait().exited);
    std::fclose(lines);
  }
  const Orphans orphans = reap_orphans();
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
  EXPECT_FALSE(orphans.statuses.empty()) << "no encoder was running at the kill";
  for (const int status : orphans.statuses) {
    ASSERT_TRUE(WIFSIGNALED(status)) << "an encoder ran on after the export's process died";
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
  }
  EXPECT_EQ(file_bytes(output), "the user's film");
  EXPECT_FALSE(fs::exists(dir / "film.mp4.partial"));
  // Its partial file is still beside the output, under its hidden name.
  auto partials_of_killed = [&] {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(".film.mp4.") && name.ends_with(".partial")) found.push_back(entry.path());
    }
    return found;
  };
  EXPECT_EQ(partials_of_killed().size(), 1u);

  // The killed process's job folder and partial file are still there; the
  // next export, whatever its output, starts by removing them.
  const std::string prefix = "slideshow-export-pieces-" + std::to_string(tool_pid) + "-";
  auto folders_of_killed = [&] {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path())) {
      if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path());
    }
    return found;
  };
  ASSERT_EQ(folders_of_killed().size(), 1u);
  const auto next = run_export_blocking(session,
                                        request("audio_only", dir / "next.wav", 1000, {}, {sound("a1", "s", 0, 1000)},
                                                {asset("s", dir / "song.wav", "song", 0, 0, 4000)}),
                                        nullptr);
  ASSERT_TRUE(next.is_ok()) << next.failure().message;
  EXPECT_TRUE(folders_of_killed().empty());
  EXPECT_TRUE(partials_of_killed().empty());
}

}  // namespace
}  // namespace tessavolta
