/*
 * Turns a media path into a finished file in a per-user folder by one ffmpeg run. The caller
 * supplies a callback that builds the command; it is given a partial name, and the file takes its
 * final name by a rename once the run has passed its checks. Failures of these steps come back as
 * a PreviewFileResult with a code and a message, which to_json turns into the reply. The only
 * state kept between calls is the counter behind the partial names.
 */
#include "media/preview_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "media/media_binary.h"
#include "process/child_process.h"
#include "process/utf8.h"

namespace tessavolta {
namespace {

// `b` must lie between 1 and 63: at 0 the right shift would be by the full 64 bits, which C++
// leaves undefined.
std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct SipState {
  std::uint64_t v0 = 0x736f6d6570736575ULL;
  std::uint64_t v1 = 0x646f72616e646f6dULL;
  std::uint64_t v2 = 0x6c7967656e657261ULL;
  std::uint64_t v3 = 0x7465646279746573ULL;

  void round() {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  }
  // One round per word, with the word mixed in before and after it. Changing this would change the
  // hashes, and with them the names under which existing files are found.
  void compress(std::uint64_t m) {
    v3 ^= m;
    round();
    v0 ^= m;
  }
};

}  // namespace

std::string trimmed_error_output(const std::string& bytes) {
  std::string text = lossy_utf8(bytes);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

// The atomic counter keeps threads apart and the pid keeps processes apart. The final name stands
// last, so its extension is kept, and the sound cache finds it by skipping the two numbers; a
// change of layout must be made there too.
std::string preview_partial_path(const std::string& dir, const std::string& name) {
  static std::atomic<std::uint64_t> counter{0};
  return dir + "/partial-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)) + "-" + name;
}

std::string_view to_string(PreviewErrorCode code) {
  switch (code) {
    case PreviewErrorCode::NotFound:
      return "not_found";
    case PreviewErrorCode::Unreadable:
      return "unreadable";
    case PreviewErrorCode::FfmpegFailed:
      return "ffmpeg_failed";
  }
  return "ffmpeg_failed";
}

nlohmann::json to_json(const PreviewFileResult& r) {
  if (r.is_ok()) return {{"status", "ok"}, {"data", {{"path", r.path()}}}};
  return {{"status", "error"}, {"data", {{"code", to_string(r.error().code)}, {"message", r.error().message}}}};
}

std::uint64_t preview_path_hash(std::string_view path) {
  // Keys 0 leave the initial constants as they are.
  SipState s;
  std::string bytes(path);
  bytes.push_back('\xFF');
  const std::size_t whole = bytes.size() / 8 * 8;
  for (std::size_t i = 0; i < whole; i += 8) {
    std::uint64_t m = 0;
    // Goes from the highest byte down, so bytes[i] ends up lowest whatever the machine's byte
    // order.
    for (int k = 7; k >= 0; --k) m = (m << 8) | static_cast<unsigned char>(bytes[i + k]);
    s.compress(m);
  }
  // The last word holds the length in its top byte and the 0 to 7 left-over bytes below it.
  // "/a.jpg" with its closing 0xFF is 7 bytes: no whole word, so this starts as 7 << 56 and takes
  // all seven. The shift keeps only the low 8 bits of a longer length.
  std::uint64_t last = static_cast<std::uint64_t>(bytes.size()) << 56;
  for (std::size_t k = whole; k < bytes.size(); ++k) {
    last |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[k])) << (8 * (k - whole));
  }
  s.compress(last);
  s.v2 ^= 0xff;
  s.round();
  s.round();
  s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

std::optional<std::string> preview_directory(std::string* error, bool create) {
  const auto fail = [&](std::string why) -> std::optional<std::string> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  std::error_code ec;
  const std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
  if (ec) return fail("no temporary directory: " + ec.message());
  const std::string dir = (tmp / ("slideshow-preview-" + std::to_string(::geteuid()))).string();
  if (!create) {
    struct stat there;
    if (::lstat(dir.c_str(), &there) != 0) return fail(dir + ": " + system_error_text(errno));
  } else if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return fail(dir + ": " + system_error_text(errno));
  }
  // Opened without following links, then checked by descriptor: what we
  // check is what we fix up.
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return fail(dir + ": " + system_error_text(errno));
  struct stat st;
  const bool ok = ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid();
  // An owned folder with another mode, say 0755, is set to 0700 through the descriptor; `ok`
  // itself depends on the owner alone.
  if (ok && (st.st_mode & 07777) != 0700) ::fchmod(fd, 0700);
  ::close(fd);
  if (!ok) return fail(dir + ": not a private folder of this user");
  return dir;
}

PreviewFileResult preview_file_refusal(MediaFileRefusal refusal) {
  const auto code =
      refusal.problem == MediaFileProblem::Missing ? PreviewErrorCode::NotFound : PreviewErrorCode::Unreadable;
  return PreviewFileResult::error(code, std::move(refusal.message));
}

PreviewFileResult run_preview_extraction(const PreviewRun& run) {
  const std::string& path = run.media_path;
  const auto failed = [&](std::string message) {
    return PreviewFileResult::error(PreviewErrorCode::FfmpegFailed, std::move(message));
  };
  struct stat st;
  if (auto refusal = media_file_refusal(path, st)) {
    return preview_file_refusal(std::move(*refusal));
  }

  std::string why;
  const auto dir = preview_directory(&why);
  if (!dir) return failed("Cannot prepare the preview folder for " + path + ": " + why);
  const std::string output = *dir + "/" + run.file_name;
  const std::string partial = preview_partial_path(*dir, run.file_name);
  ::unlink(output.c_str());

  const std::string ffmpeg = resolve_media_binary("ffmpeg", kFfmpegPathVariable);
  std::string spawn_error;
  // The flag is captured by pointer, so it must outlive this call. Without one, an empty
  // StopRequested is passed.
  const auto result = run_process(
      ffmpeg, ffmpeg_arguments(run.command(partial)), &spawn_error, run.time_limit,
      run.stop != nullptr ? StopRequested([flag = run.stop] { return flag->load(std::memory_order_acquire); })
                          : StopRequested{});
  const auto discard = [&] { ::unlink(partial.c_str()); };
  if (!result) {
    discard();
    return failed("Failed to run ffmpeg for " + path + ": " + spawn_error);
  }
  // Stopped and timed out are tested before the exit status, because a killed run has no
  // successful status either and would otherwise be reported as an ordinary ffmpeg failure.
  if (result->stopped) {
    discard();
    return failed("The preview of " + path + " was stopped before it was made");
  }
  if (result->timed_out) {
    discard();
    return failed("ffmpeg took longer than " + run.time_limit.text() + " for " + path +
                  " and was stopped: the file is not readable media, or its disk does not answer");
  }
  if (!result->status.success()) {
    discard();
    return failed(run.failure_message + path + ": " + trimmed_error_output(result->err));
  }
  // ffmpeg can exit with success and still write nothing, for example when the seek lies past the
  // end of a video.
  if (::stat(partial.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) {
    discard();
    return failed(run.no_output_message + path);
  }
  // Both names are in the same folder, so the rename replaces in one step and a reader never sees
  // a half-written file under the final name.
  if (::rename(partial.c_str(), output.c_str()) != 0) {
    // Saved first, because the unlink in discard may overwrite errno.
    const int err = errno;
    discard();
    return failed("Cannot move the preview into place for " + path + ": " + system_error_text(err));
  }
  return PreviewFileResult::ok(lossy_utf8(output));
}

}  // namespace tessavolta
