/*
 * Gives the media tests their surroundings: temporary directories, changed environment variables,
 * generated media, scripts, and a separate ffprobe reading of results. The directory and variable
 * objects undo themselves in their destructors, while the media makers turn a size or length into
 * arguments for one shared ffmpeg run. Variables are process-wide, so overrides of the same name
 * have to end in the reverse of the order they began.
 */
#include "support/media_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "process/child_process.h"

namespace tessavolta::testing {

TempDir::TempDir() {
  // mkdtemp writes the chosen name over the X's in place. The parent is looked up at this moment,
  // so a TMPDIR override in force decides where it goes.
  std::string pattern = (std::filesystem::temp_directory_path() / "tessavolta-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  // The old value is copied before the change, since getenv's pointer may not survive it; an unset
  // variable is kept apart from an empty one.
  if (const char* old = std::getenv(name_.c_str())) old_ = old;
  if (value) {
    ::setenv(name_.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  if (old_) {
    ::setenv(name_.c_str(), old_->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

void run_ffmpeg(const std::vector<std::string>& args, const std::string& output) {
  std::vector<std::string> all{"-hide_banner", "-loglevel", "error", "-y"};
  all.insert(all.end(), args.begin(), args.end());
  all.push_back(output);
  std::string error;
  const auto run = run_process("ffmpeg", all, &error);
  // A failed assertion here leaves only this function; the calling test goes on.
  ASSERT_TRUE(run) << error;
  ASSERT_TRUE(run->status.success()) << "ffmpeg failed for " << output << ": " << run->err;
}

namespace {
std::string decimal(double v) {
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
  return std::string(buf, end);
}
}  // namespace

void make_video(const std::string& path, double seconds, bool with_audio, int width, int height) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  std::vector<std::string> args{"-f", "lavfi", "-i", "testsrc=size=" + size + ":rate=10:duration=" + decimal(seconds)};
  if (with_audio) {
    // The second input has to come before the output's codec options, because ffmpeg applies
    // options to the next file named.
    args.insert(args.end(), {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=16000:duration=" + decimal(seconds),
                             "-c:a", "aac", "-b:a", "32k"});
  }
  args.insert(args.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-shortest"});
  run_ffmpeg(args, path);
}

void make_song(const std::string& path, double seconds, int sample_rate) {
  run_ffmpeg(
      {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=" + std::to_string(sample_rate), "-t", decimal(seconds)},
      path);
}

void make_still(const std::string& path, int width, int height) {
  run_ffmpeg({"-f", "lavfi", "-i", "testsrc=size=" + std::to_string(width) + "x" + std::to_string(height), "-frames:v",
              "1", "-update", "1"},
             path);
}

nlohmann::json ffprobe_report(const std::string& path) {
  const auto run =
      run_process("ffprobe", {"-v", "quiet", "-print_format", "json", "-show_format", "-show_streams", path});
  if (!run || !run->status.success()) return nullptr;
  // Bad JSON does not throw but gives a discarded value, so callers test is_object.
  return nlohmann::json::parse(run->out, nullptr, false);
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  ASSERT_TRUE(out.good()) << path;
}

void write_script(const std::string& path, const std::string& text) {
  write_file(path, text);
  ::chmod(path.c_str(), 0755);
}

bool file_exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace tessavolta::testing
