#include "export/output_checks.h"

#include <sys/stat.h>

#include "export/output_guard.h"
#include "export/progress.h"
#include "export/session.h"
#include "export/tool/tool_run.h"
#include "process/utf8.h"

namespace tessavolta {
namespace {

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The file a path reaches, links followed; nothing when there is none.
std::optional<FileIdentity> identity_of(const std::string& path) {
  struct stat meta;
  if (::stat(path.c_str(), &meta) != 0) return std::nullopt;
  return FileIdentity{meta.st_dev, meta.st_ino};
}

}  // namespace

std::optional<std::string> output_path_form_error(std::string_view output_path) {
  if (output_path.find('\0') != std::string_view::npos) {
    return std::string("Export output path must not contain a NUL character.");
  }
  const std::string shown = lossy_utf8(output_path);
  if (output_path.empty() || output_path.front() != '/') return "Export output path must be absolute: " + shown;
  const std::string_view name = output_path.substr(output_path.rfind('/') + 1);
  struct stat meta;
  if (name.empty() || name == "." || name == ".." ||
      (::stat(std::string(output_path).c_str(), &meta) == 0 && S_ISDIR(meta.st_mode))) {
    return "Export output path must name a file: " + shown;
  }
  // The finished file is renamed over the output: a device node, a named
  // pipe or a socket there would be replaced by it (as root, /dev/null
  // itself), and a link is followed to what it names.
  struct stat entry;
  const std::string text(output_path);
  if (::lstat(text.c_str(), &entry) == 0 && !S_ISREG(entry.st_mode) &&
      (!S_ISLNK(entry.st_mode) || (::stat(text.c_str(), &meta) == 0 && !S_ISREG(meta.st_mode)))) {
    return "Export output must be a new or a regular file, not a device, pipe or socket: " + shown;
  }
  return std::nullopt;
}

std::optional<std::string> output_replaces_input_error(const RunExportRequest& request) {
  const std::string& output = request.job.output_path;
  const std::optional<FileIdentity> targets[] = {identity_of(output),
                                                 identity_of(partial_output_path_for(output).string())};
  for (const ExportAssetInput& asset : request.assets) {
    const auto input = identity_of(asset.path);
    if (!input) continue;
    for (const auto& target : targets) {
      if (target && *target == *input) {
        return "Export output would replace one of its media files: " + lossy_utf8(asset.path);
      }
    }
  }
  return std::nullopt;
}

}  // namespace tessavolta
