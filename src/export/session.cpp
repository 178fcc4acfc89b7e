#include "export/session.h"

#include "export/output_guard.h"

namespace tessavolta {

std::optional<ExportSessionClaim> ExportSession::claim() {
  std::unique_lock lock(mutex_);
  // A cancelled export stops within a second of its cancel (every phase
  // polls its flag), but it still holds the session while it stops: an
  // export asked for after the cancel answered waits for that instead of
  // being told one is running.
  released_.wait_for(lock, kCancelledRunGrace,
                     [this] { return !running_ || !cancel_requested(running_->cancel_flag); });
  if (running_) return std::nullopt;
  running_ = Running{};
  return ExportSessionClaim(this, running_->cancel_flag);
}

void ExportSession::release() {
  {
    std::lock_guard lock(mutex_);
    running_.reset();
  }
  released_.notify_all();
}

CancelFlag ExportSession::cancel_flag() {
  std::lock_guard lock(mutex_);
  if (!running_) return nullptr;
  return running_->cancel_flag;
}

void ExportSession::set_partial_output(const std::filesystem::path& partial) {
  std::lock_guard lock(mutex_);
  if (running_) running_->partial_output_path = partial;
}

FinalizeOutcome ExportSession::finalize_unless_cancelled(const std::filesystem::path& partial,
                                                         const std::filesystem::path& output, const CancelFlag& cancel,
                                                         std::string* error) {
  {
    std::lock_guard lock(mutex_);
    if (!cancel_requested(cancel)) {
      auto failure = finalize_partial_output(partial, output);
      if (!failure) {
        if (running_ && running_->cancel_flag == cancel) running_->output_in_place = true;
        return FinalizeOutcome::InPlace;
      }
      if (error) *error = std::move(*failure);
    }
  }
  // Deleting happens outside the lock.
  remove_partial_output(partial);
  return cancel_requested(cancel) ? FinalizeOutcome::Cancelled : FinalizeOutcome::Failed;
}

ExportRunResult ExportSession::cancel() {
  std::optional<std::filesystem::path> partial;
  {
    // The flag goes up under the lock, so that the last step of the export
    // (finalize_unless_cancelled) either sees it or has already put the file
    // in place; in that case there is nothing left to cancel.
    std::lock_guard lock(mutex_);
    if (!running_ || running_->output_in_place) {
      return ExportRunResult::error(ExportErrorCode::InvalidInput, "No export is currently running.");
    }
    partial = running_->partial_output_path;
    running_->cancel_flag->store(true, std::memory_order_release);
  }
  if (partial) remove_partial_output(*partial);
  return ExportRunResult::cancelled();
}

void ExportSessionClaim::set_partial_output(const std::filesystem::path& partial) const {
  session_->set_partial_output(partial);
}

FinalizeOutcome ExportSessionClaim::finalize_unless_cancelled(const std::filesystem::path& partial,
                                                              const std::filesystem::path& output,
                                                              std::string* error) const {
  return session_->finalize_unless_cancelled(partial, output, cancel_flag_, error);
}

}  // namespace tessavolta
