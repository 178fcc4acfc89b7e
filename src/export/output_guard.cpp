/*
 * Holds an export's bytes under a reserved name beside the output until they have been read back,
 * and only then renames them over the output path. `create` reserves the name and tells the
 * session claim, the run writes to `path()`, `check` reads the file and keeps its duration, and
 * `move_into_place` moves it through the claim. Ownership ends only with that move, so the
 * destructor deletes the file on every other way out. `check` has to come before
 * `move_into_place`, or the answer carries a duration of 0.
 */
#include "export/output_guard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <random>
#include <system_error>

#include "export/finished_file_check.h"
#include "export/paths/stale_leftovers.h"
#include "export/session.h"
#include "export/tool/tool_failure.h"
#include "probe/ffprobe.h"
#include "process/utf8.h"

namespace tessavolta {

std::optional<std::string> create_output_parent(const std::filesystem::path& output) {
  const std::filesystem::path parent = output.parent_path();
  if (parent.empty()) return std::nullopt;
  std::error_code ec;
  // The call returns false for a folder that already exists too, so only `ec` tells a failure.
  std::filesystem::create_directories(parent, ec);
  if (ec) return "Failed to create export directory " + lossy_utf8(parent.string()) + ": " + ec.message();
  return std::nullopt;
}

void remove_partial_output(const std::filesystem::path& path) {
  std::error_code ec;
  // The status is that of the entry itself, links not followed: a link whose target is gone still
  // counts as present, and the link is removed, not its target.
  if (std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::not_found) return;
  std::filesystem::remove(path, ec);
}

std::optional<std::string> finalize_partial_output(const std::filesystem::path& partial,
                                                   const std::filesystem::path& output) {
  struct stat meta;
  if (::stat(partial.c_str(), &meta) != 0) return "Partial export file missing at " + lossy_utf8(partial.string());
  std::error_code ec;
  // A rename works only within one file system, which holds for a partial file made in the
  // output's own folder.
  std::filesystem::rename(partial, output, ec);
  if (ec) {
    return "Failed to move partial export " + lossy_utf8(partial.string()) + " to " + lossy_utf8(output.string()) +
           ": " + ec.message();
  }
  return std::nullopt;
}

std::filesystem::path partial_output_path_for(const std::string& output_path) { return {output_path + ".partial"}; }

std::uint64_t probe_output_duration_ms(const std::filesystem::path& path) {
  return probe_file_duration_ms(lossy_utf8(path.string()));
}

namespace {

// The read-back reports at most this many steps of its frames.
constexpr double kReadBackProgressSteps = 100.0;

// Tries before giving up on a name that is taken: a random name is taken
// only when someone made it on purpose.
constexpr int kPartialNameTries = 8;

// Four 32-bit draws, each written as eight hex digits from the lowest four bits up, give 32
// characters: a draw of 0x1f becomes "f1000000".
std::string random_token() {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::random_device source;
  std::string token;
  for (int i = 0; i < 4; ++i) {
    std::uint32_t bits = source();
    for (int k = 0; k < 8; ++k, bits >>= 4) token += kDigits[bits & 0xf];
  }
  return token;
}

std::uint64_t now_ns() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  // A clock set before the epoch gives 0; cast to unsigned, the negative count would become a huge
  // time.
  return since.count() < 0
             ? 0
             : static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
}

std::filesystem::path temp_folder() {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  return ec ? std::filesystem::path("/tmp") : base;
}

}  // namespace

Fallible<PartialOutput> PartialOutput::create(const ExportSessionClaim& claim, const std::string& output_path) {
  const std::filesystem::path output(output_path);
  const std::filesystem::path folder = output.parent_path();
  std::string reason = "no free name";
  for (int attempt = 0; attempt < kPartialNameTries; ++attempt) {
    const std::string token = random_token();
    const std::filesystem::path path = folder / partial_file_name(output.filename().string(), token);
    // The marker first: a process killed between the two leaves at most a
    // marker that names no file.
    const std::filesystem::path marker = temp_folder() / partial_marker_name(::getpid(), token, now_ns());
    std::error_code link_error;
    std::filesystem::create_symlink(path, marker, link_error);
    // O_EXCL makes the test for a free name and the creation one step, and refuses a link as well,
    // so no existing file is opened or emptied. The descriptor is closed at once, as only the name
    // is needed.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      claim.set_partial_output(path);
      return PartialOutput(path, link_error ? std::filesystem::path() : marker);
    }
    // Saved before the marker is removed, since that call may change errno.
    const int error = errno;
    std::error_code ignored;
    if (!link_error) std::filesystem::remove(marker, ignored);
    reason = std::strerror(error);
    // Only a taken name is worth another token; a missing folder or a denied write would fail the
    // same way again.
    if (error != EEXIST) break;
  }
  return Fallible<PartialOutput>::failure("The export cannot be saved: the folder " + lossy_utf8(folder.string()) +
                                          " cannot be written (" + reason + ").");
}

PartialOutput::~PartialOutput() {
  // The file goes before its marker: killed between the two, the process leaves a marker without a
  // file, not a file nothing points to.
  if (owned_) remove_partial_output(path_);
  if (!marker_.empty()) {
    std::error_code ignored;
    std::filesystem::remove(marker_, ignored);
  }
}

ExportRunResult PartialOutput::finish(const RunExportRequest& request, const ExportSessionClaim& claim,
                                      const ReadBackReport& report, const ReadBackWay& way) {
  if (auto failed = check(request, claim, report, way)) return *failed;
  return move_into_place(request, claim);
}

std::optional<ExportRunResult> PartialOutput::check(const RunExportRequest& request, const ExportSessionClaim& claim,
                                                    const ReadBackReport& report, const ReadBackWay& way) {
  const CancelFlag& cancel = claim.cancel_flag();
  const FinishedFileExpectation expected = finished_file_expectation(request);
  send_progress(report.progress, finalizing_progress(report.total_ms, 0.0));
  // One message for each further step of the frames read: a long film's
  // frames would be far more messages than the bar can show.
  std::uint64_t last_step = 0;
  const auto on_frames = [&](std::uint64_t frames) {
    if (expected.video_frames == 0) return;
    const double share = std::min(1.0, static_cast<double>(frames) / static_cast<double>(expected.video_frames));
    // With 1000 frames expected, frame 125 gives a share of 0.125 and step 12; frame 128 is still
    // in step 12 and sends nothing. Step 0 is never sent from here, as the message before the
    // check already said 0.
    const auto step = static_cast<std::uint64_t>(share * kReadBackProgressSteps);
    if (step <= last_step) return;
    last_step = step;
    send_progress(report.progress, finalizing_progress(report.total_ms, share));
  };
  // The duration the answer gives is read beside the check, from the same
  // bytes the move then puts in place: one ffprobe start less after it.
  auto duration = std::async(std::launch::async, [path = path_] { return probe_output_duration_ms(path); });
  const auto damaged = finished_file_error(path_, expected, cancel, on_frames, way);
  duration_ms_ = duration.get();
  // Tested before the damage, so a cancelled export answers as cancelled even when the check also
  // returned an error.
  if (cancel_requested(cancel)) return ExportRunResult::cancelled();
  if (damaged) {
    FailureText text = read_back_failure(*damaged);
    return ExportRunResult::error(ExportErrorCode::FfmpegFailed, std::move(text.message), std::move(text.details));
  }
  return std::nullopt;
}

ExportRunResult PartialOutput::move_into_place(const RunExportRequest& request, const ExportSessionClaim& claim) {
  std::string error;
  const std::filesystem::path output(request.job.output_path);
  switch (claim.finalize_unless_cancelled(path_, output, &error)) {
    case FinalizeOutcome::Cancelled:
      return ExportRunResult::cancelled();
    case FinalizeOutcome::Failed:
      return ExportRunResult::error(ExportErrorCode::FfmpegFailed, error);
    case FinalizeOutcome::InPlace:
      // The partial name no longer belongs to this guard, so the destructor leaves it alone and
      // removes just the marker. The other two outcomes keep ownership, and the file is deleted.
      owned_ = false;
      break;
  }
  return ExportRunResult::ok(request.job.output_path, duration_ms_.value_or(0));
}

}  // namespace tessavolta
