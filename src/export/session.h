#pragma once
// The one running export of an owner (the command services in the app, a
// test or a tool of its own): its cancel flag, its partial path (once the
// path names it) and whether its file is already in place. run_export
// claims the session for one run, and the claim is what the run's steps
// reach it through; cancel reaches the same session from another thread.
// Its lock is held only to read or change that state, never while encoding
// or waiting.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "export/result.h"
#include "export/tool/watched_run.h"

namespace tessavolta {

enum class FinalizeOutcome { InPlace, Cancelled, Failed };

class ExportSessionClaim;

// One export slot. Its owner keeps it for as long as any claim of it lives.
class ExportSession {
 public:
  ExportSession() = default;
  ExportSession(const ExportSession&) = delete;
  ExportSession& operator=(const ExportSession&) = delete;

  // How long a claim waits for a cancelled export to let go of the session.
  static constexpr std::chrono::seconds kCancelledRunGrace{5};

  // Nothing when another export holds the session. An export whose cancel
  // has answered is waited for (at most kCancelledRunGrace): it is stopping.
  std::optional<ExportSessionClaim> claim();

  // The running export's cancel flag, or null when no export runs.
  CancelFlag cancel_flag();

  // The reply of cancel_export: raises the running export's flag and
  // deletes its partial file when it names one.
  ExportRunResult cancel();

 private:
  friend class ExportSessionClaim;
  struct Running {
    std::optional<std::filesystem::path> partial_output_path;
    CancelFlag cancel_flag = std::make_shared<std::atomic<bool>>(false);
    bool output_in_place = false;
  };
  void set_partial_output(const std::filesystem::path& partial);
  FinalizeOutcome finalize_unless_cancelled(const std::filesystem::path& partial, const std::filesystem::path& output,
                                            const CancelFlag& cancel, std::string* error);
  void release();

  std::mutex mutex_;
  std::condition_variable released_;
  std::optional<Running> running_;
};

// Holds the session for one run and releases it on every way out. The run's
// steps are handed the claim: through it they reach their own export, and
// no other. A claim moved from is not used again.
class ExportSessionClaim {
 public:
  ExportSessionClaim(ExportSessionClaim&& other) noexcept
      : session_(other.session_), cancel_flag_(std::move(other.cancel_flag_)) {
    other.session_ = nullptr;
  }
  ExportSessionClaim(const ExportSessionClaim&) = delete;
  ExportSessionClaim& operator=(const ExportSessionClaim&) = delete;
  ExportSessionClaim& operator=(ExportSessionClaim&&) = delete;
  ~ExportSessionClaim() {
    if (session_) session_->release();
  }

  const CancelFlag& cancel_flag() const { return cancel_flag_; }

  // Enters the partial path of this export, for a cancel to delete.
  void set_partial_output(const std::filesystem::path& partial) const;

  // The last step of every export that writes a file: under the session's
  // lock, either the cancel flag is already up (the partial file is deleted
  // and the export is cancelled) or the file is moved into place and the
  // session is marked so that a cancel arriving later finds no export to
  // stop. An export thus never both leaves a file and answers "cancelled".
  // A failed move deletes the partial file and puts its text in `error`.
  FinalizeOutcome finalize_unless_cancelled(const std::filesystem::path& partial, const std::filesystem::path& output,
                                            std::string* error) const;

 private:
  friend class ExportSession;
  ExportSessionClaim(ExportSession* session, CancelFlag flag) : session_(session), cancel_flag_(std::move(flag)) {}
  ExportSession* session_;
  CancelFlag cancel_flag_;
};

}  // namespace tessavolta
