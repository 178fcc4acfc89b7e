#pragma once
// The private folder of a long job. Its name keeps the owner's process id,
// so that what a killed export left behind can be told from a running one
// (segmented/stale_segments.h).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tessavolta {

// The output path with every character that is not an ASCII letter or digit
// replaced by one "_".
std::string sanitize_path_token(std::string_view text);

// "slideshow-export-segments-{pid}-{token}-{nanos}". The token keeps only its
// last characters when needed, so the name always fits in one directory
// entry whatever the length of the output path.
std::string job_folder_name(std::string_view output_path, long pid, std::uint64_t nanos);

// Owns a long job's private folder in the temporary folder (the pieces or
// the segment files, their pictures, pipes and graphs) and removes it, with
// everything in it, when dropped.
class JobFolder {
 public:
  // Nothing, with "Failed to create segment temp directory {}: {}" in
  // `error`, when the folder cannot be made.
  static std::optional<JobFolder> create(std::string_view output_path, std::string* error);

  JobFolder(JobFolder&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  JobFolder(const JobFolder&) = delete;
  JobFolder& operator=(const JobFolder&) = delete;
  JobFolder& operator=(JobFolder&&) = delete;
  ~JobFolder();

  const std::filesystem::path& path() const { return path_; }

 private:
  explicit JobFolder(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

}  // namespace tessavolta
