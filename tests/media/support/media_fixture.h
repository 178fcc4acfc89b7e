#pragma once
// Helpers for tests that run the real media tools on small generated media.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tessavolta::testing {

// A fresh directory under the system temporary directory, removed with
// everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Sets (or, with nothing, unsets) an environment variable for the lifetime
// of the object and restores the old value afterwards.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Runs ffmpeg with "-hide_banner -loglevel error -y", then `args`, then the
// output path; fails the current test when it does not succeed.
void run_ffmpeg(const std::vector<std::string>& args, const std::string& output);

// A video clip of test pattern (tiny, ultrafast H.264), with a sine tone
// when `with_audio`.
void make_video(const std::string& path, double seconds, bool with_audio, int width = 64, int height = 48);
// A mono sine tone: WAV by default, the codec follows the extension.
void make_song(const std::string& path, double seconds, int sample_rate = 16000);
// One frame of test pattern as a picture file (PNG or JPEG by extension).
void make_still(const std::string& path, int width, int height);

// ffprobe's own report of a file (streams and format).
nlohmann::json ffprobe_report(const std::string& path);

// Writes `text` to `path` and makes it executable.
void write_script(const std::string& path, const std::string& text);
void write_file(const std::string& path, const std::string& bytes);
bool file_exists(const std::string& path);

}  // namespace tessavolta::testing
