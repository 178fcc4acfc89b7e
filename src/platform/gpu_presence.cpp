/*
 * Scans a folder for an entry whose name starts with "renderD"; a missing or unreadable folder
 * counts as having none.
 */
#include "platform/gpu_presence.h"

#include <system_error>

namespace tessavolta::platform {

bool has_gpu_render_node(const std::filesystem::path& drm_dir) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(drm_dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

}  // namespace tessavolta::platform
