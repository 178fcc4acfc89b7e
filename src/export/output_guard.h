#pragma once
// The partial file of one export. Every path encodes into it beside the
// output and hands it over to the output path at the very end; on every
// other way out (a failure, a cancel, an exception) the guard removes it,
// so no run has to remember to.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "export/fallible.h"
#include "export/finished_file_check.h"
#include "export/progress.h"
#include "export/request/request.h"
#include "export/result.h"
#include "export/session.h"
#include "export/tool/watched_run.h"

namespace tessavolta {

// Creates the output's folder and its missing ancestors; the error text
// ("Failed to create export directory {}: {}") when that fails.
std::optional<std::string> create_output_parent(const std::filesystem::path& output);

// Deletes whatever is at `path`; every error is ignored.
void remove_partial_output(const std::filesystem::path& path);

// Moves the partial file into place, replacing a file already there.
// Nothing on success, else the error text.
std::optional<std::string> finalize_partial_output(const std::filesystem::path& partial,
                                                   const std::filesystem::path& output);

// "{output}.partial", beside the output: a name a user's own file may have.
// The partial file is never given it, and no export takes an input there.
std::filesystem::path partial_output_path_for(const std::string& output_path);

// The finished file's duration, 0 when it cannot be measured.
std::uint64_t probe_output_duration_ms(const std::filesystem::path& path);

// Where the read-back of the finished file reports, and the total the run's
// earlier messages gave, so that the progress text keeps its length.
struct ReadBackReport {
  ExportProgressCallback progress;
  std::uint64_t total_ms = 0;
};

class PartialOutput {
 public:
  // The partial file of `output_path`, created now, empty and exclusively,
  // beside it under a hidden name with a random part
  // (".{name}.{token}.partial") that no user file has, and entered in the
  // claimed session for a cancel to delete. Creating it is the check that the
  // output's folder can be written, made before anything is encoded: the
  // refusal says so in plain words. A marker in the temporary folder names
  // it until the guard is dropped, so that the file of a killed export is
  // found and removed later (stale_leftovers.h).
  static Fallible<PartialOutput> create(const ExportSessionClaim& claim, const std::string& output_path);

  PartialOutput(PartialOutput&& other) noexcept
      : path_(std::move(other.path_)),
        marker_(std::move(other.marker_)),
        owned_(other.owned_),
        duration_ms_(other.duration_ms_) {
    other.owned_ = false;
    other.marker_.clear();
  }
  PartialOutput(const PartialOutput&) = delete;
  PartialOutput& operator=(const PartialOutput&) = delete;
  PartialOutput& operator=(PartialOutput&&) = delete;
  ~PartialOutput();

  const std::filesystem::path& path() const { return path_; }

  // The last step of a run that wrote the file: the file must read back as
  // the job's (finished_file_check.h), then it moves to the output path
  // unless the claim's cancel flag is up (finalize_unless_cancelled). The
  // answer of the export. The reading is reported as "Finalizing export…"
  // from none to all of the file's frames, read as `way` says
  // (finished_file_check.h).
  ExportRunResult finish(const RunExportRequest& request, const ExportSessionClaim& claim,
                         const ReadBackReport& report = {}, const ReadBackWay& way = {});
  // The two halves of `finish`, for a run with other reading of its own to
  // wait for between them: the read-back's answer where the file must not
  // move (cancelled, damaged), and then the move with the export's answer
  // (its duration the one read during the check).
  std::optional<ExportRunResult> check(const RunExportRequest& request, const ExportSessionClaim& claim,
                                       const ReadBackReport& report, const ReadBackWay& way);
  ExportRunResult move_into_place(const RunExportRequest& request, const ExportSessionClaim& claim);

 private:
  PartialOutput(std::filesystem::path path, std::filesystem::path marker)
      : path_(std::move(path)), marker_(std::move(marker)) {}
  std::filesystem::path path_;
  std::filesystem::path marker_;
  bool owned_ = true;
  // The file's duration, read during its check (0 where it cannot be).
  std::optional<std::uint64_t> duration_ms_;
};

}  // namespace tessavolta
