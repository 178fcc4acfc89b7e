#pragma once
// What a media path must be before any tool opens it: a regular file that
// the system can look up. A tool handed a named pipe or a device blocks on
// its first read; one handed a loop of links or a path without permission
// answers with a line that reads as if the file were missing. The probe,
// the preview's stills and sound, the thumbnails and the export judge the
// path here, each in its own error code.

#include <optional>
#include <string>
#include <sys/stat.h>

namespace tessavolta {

enum class MediaFileProblem { Missing, LinkLoop, Unreadable, Directory, NotRegular };

struct MediaFileRefusal {
  MediaFileProblem problem;
  std::string message;
};

// Nothing when `path` names a regular file (following links); `st` then
// holds its status.
std::optional<MediaFileRefusal> media_file_refusal(const std::string& path, struct stat& st);

// The system's own words for an errno value.
std::string system_error_text(int code);

}  // namespace tessavolta
