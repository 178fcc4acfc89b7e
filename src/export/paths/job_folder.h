#pragma once
// The private folder of a long job. Its name keeps the owner's process id,
// so that what a killed export left behind can be told from a running one
// (stale_leftovers.h).

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tessavolta {

// The first part of a job folder's name, by the path whose files it holds.
inline constexpr std::string_view kPieceFolderPrefix = "slideshow-export-pieces-";
inline constexpr std::string_view kSegmentFolderPrefix = "slideshow-export-segments-";
// Every prefix a job folder has had. The pieces path's folders had the
// segment files' prefix before they had their own; those left by a killed
// export of that time are swept by it too.
inline constexpr std::array<std::string_view, 2> kJobFolderPrefixes = {kPieceFolderPrefix, kSegmentFolderPrefix};

// The output path with every character that is not an ASCII letter or digit
// replaced by one "_".
std::string sanitize_path_token(std::string_view text);

// "{prefix}{pid}-{token}-{nanos}". The token keeps only its last characters
// when needed, so the name always fits in one directory entry whatever the
// length of the output path.
std::string job_folder_name(std::string_view prefix, std::string_view output_path, long pid, std::uint64_t nanos);

// Owns a long job's private folder in the temporary folder (the pieces or
// the segment files, their pictures, pipes and graphs) and removes it, with
// everything in it, when dropped.
class JobFolder {
 public:
  // The folder named with `prefix`. Nothing, with "Failed to create segment
  // temp directory {}: {}" in `error` (the answer both long paths have
  // always given), when the folder cannot be made.
  static std::optional<JobFolder> create(std::string_view prefix, std::string_view output_path, std::string* error);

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
