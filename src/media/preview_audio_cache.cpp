/*
 * Keeps the preview folder's sound files in bounds, with the folder itself as the only record: a
 * file's name tells whether it is a sound and which process made it, and lstat gives its size and
 * age. Trimming and clearing both start from the same listing. Trimming then deletes by age until
 * the total fits, while clearing asks whether the owning process still runs. No lock is held, so a
 * listed file may be gone by the time it is unlinked.
 */
#include "media/preview_audio_cache.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "media/preview_output.h"

namespace tessavolta {
namespace {

constexpr std::string_view kPartialPrefix = "partial-";

struct SoundFile {
  std::string name;
  std::uint64_t bytes = 0;
  struct timespec written {};
};

bool is_sound_name(std::string_view name) {
  if (name.starts_with(kPartialPrefix)) {
    // "partial-<pid>-<n>-<final name>"
    const auto dash = name.find('-', kPartialPrefix.size());
    if (dash == std::string_view::npos) return false;
    // The second dash ends the run counter, so "partial-812-3-slideshow-preview-audio-9.wav" is
    // judged by "slideshow-preview-audio-9.wav", and an unfinished still is left out.
    const auto after = name.find('-', dash + 1);
    if (after == std::string_view::npos) return false;
    name.remove_prefix(after + 1);
  }
  return name.starts_with(kPreviewAudioPrefix) && name.ends_with(".wav");
}

std::optional<pid_t> leading_pid(std::string_view text) {
  pid_t pid = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), pid);
  // The number counts only when a dash follows it. In a whole-file name the hash ends at the dot
  // of ".wav", or is too big for pid_t and fails to parse, so it is not taken for a process id.
  if (ec != std::errc() || end == text.data() || end == text.data() + text.size() || *end != '-') return std::nullopt;
  return pid;
}

// The process a file belongs to: a window's or an unfinished file's; none
// for a whole-file sound, which carries no process id.
std::optional<pid_t> owner_of(std::string_view name) {
  if (name.starts_with(kPartialPrefix)) return leading_pid(name.substr(kPartialPrefix.size()));
  return leading_pid(name.substr(kPreviewAudioPrefix.size()));
}

// Signal 0 delivers nothing and only tests for the process; EPERM means it exists but may not be
// signalled by us.
bool is_running(pid_t pid) { return pid == ::getpid() || ::kill(pid, 0) == 0 || errno == EPERM; }

std::vector<SoundFile> sound_files(const std::string& dir) {
  std::vector<SoundFile> files;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (!is_sound_name(name)) continue;
    struct stat st;
    // lstat does not follow a symbolic link, so a link is neither counted nor removed.
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    files.push_back({std::move(name), static_cast<std::uint64_t>(st.st_size), st.st_mtim});
  }
  return files;
}

bool older(const SoundFile& a, const SoundFile& b) {
  if (a.written.tv_sec != b.written.tv_sec) return a.written.tv_sec < b.written.tv_sec;
  if (a.written.tv_nsec != b.written.tv_nsec) return a.written.tv_nsec < b.written.tv_nsec;
  return a.name < b.name;
}

}  // namespace

void trim_preview_audio_cache(const std::string& dir, std::string_view keep, std::uint64_t cap_bytes) {
  std::vector<SoundFile> files = sound_files(dir);
  // Unfinished files are another run's work in progress: counted, never removed.
  std::uint64_t total = 0;
  for (const SoundFile& f : files) total += f.bytes;
  std::sort(files.begin(), files.end(), older);
  for (const SoundFile& f : files) {
    if (total <= cap_bytes) break;
    if (f.name == keep || f.name.starts_with(kPartialPrefix)) continue;
    // With a cap of 250 and three files of 100, the oldest goes and the loop stops at 200. A
    // failed unlink leaves the total unchanged, so the next oldest is tried as well.
    if (::unlink((dir + "/" + f.name).c_str()) == 0 || errno == ENOENT) total -= f.bytes;
  }
}

void clear_earlier_preview_audio(const std::string& dir) {
  for (const SoundFile& f : sound_files(dir)) {
    const std::optional<pid_t> owner = owner_of(f.name);
    if (owner && is_running(*owner)) continue;
    ::unlink((dir + "/" + f.name).c_str());
  }
}

void clear_earlier_preview_audio() {
  // A folder that is not there holds nothing to clear: it is made only when
  // a preview needs it.
  std::string why;
  if (const auto dir = preview_directory(&why, /*create=*/false)) clear_earlier_preview_audio(*dir);
}

}  // namespace tessavolta
