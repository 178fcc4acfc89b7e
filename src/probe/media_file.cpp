/*
 * Sorts a path by one `stat` call, which follows links and opens nothing, so a named pipe cannot
 * block it: a failed lookup is judged by errno, a successful one by file type.
 */
#include "probe/media_file.h"

#include <cerrno>
#include <system_error>

namespace tessavolta {

std::string system_error_text(int code) { return std::error_code(code, std::system_category()).message(); }

std::optional<MediaFileRefusal> media_file_refusal(const std::string& path, struct stat& st) {
  if (::stat(path.c_str(), &st) != 0) {
    // Copied at once, since building the message strings may change errno.
    const int error = errno;
    // ENOTDIR means that a parent in the path is not a directory, so nothing can exist below it.
    if (error == ENOENT || error == ENOTDIR)
      return MediaFileRefusal{MediaFileProblem::Missing, "Media file not found: " + path};
    if (error == ELOOP) {
      return MediaFileRefusal{MediaFileProblem::LinkLoop,
                              "Media file is a link that leads back to itself (a loop of links): " + path};
    }
    return MediaFileRefusal{MediaFileProblem::Unreadable,
                            "Cannot read media metadata for " + path + ": " + system_error_text(error)};
  }
  if (S_ISDIR(st.st_mode)) {
    return MediaFileRefusal{MediaFileProblem::Directory, "Expected a media file, got directory: " + path};
  }
  if (!S_ISREG(st.st_mode)) {
    return MediaFileRefusal{MediaFileProblem::NotRegular, "Media file is not a regular file: " + path};
  }
  return std::nullopt;
}

}  // namespace tessavolta
