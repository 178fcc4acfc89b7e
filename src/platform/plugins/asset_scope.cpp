/*
 * Builds the list of folders the page may reach and tests paths against it. Candidates come from
 * GLib and fixed mount points, are resolved with links followed, and are then compared as resolved
 * paths, so a path has to be resolved before it is tested.
 */
#include "platform/plugins/asset_scope.h"

#include <algorithm>
#include <system_error>

#include <glib.h>

#include "platform/plugins/file_grants.h"

namespace tessavolta::platform {
namespace fs = std::filesystem;

std::vector<fs::path> asset_scope_roots() {
  std::vector<fs::path> candidates;
  candidates.emplace_back(g_get_home_dir());
  for (GUserDirectory dir : {G_USER_DIRECTORY_DOCUMENTS, G_USER_DIRECTORY_DOWNLOAD, G_USER_DIRECTORY_PICTURES,
                             G_USER_DIRECTORY_MUSIC, G_USER_DIRECTORY_VIDEOS}) {
    // GLib returns null for a special folder that is not configured; it is skipped.
    if (const char* path = g_get_user_special_dir(dir)) candidates.emplace_back(path);
  }
  candidates.emplace_back(g_get_tmp_dir());
  candidates.emplace_back("/media");
  candidates.emplace_back(fs::path("/run/media") / g_get_user_name());
  candidates.emplace_back("/mnt");

  std::vector<fs::path> roots;
  for (const auto& candidate : candidates) {
    auto resolved = resolve_path(candidate, LeafLinks::Follow);
    // "/" as a root would let everything through (a home of "/" exists for
    // some system users); leave such a root out.
    if (!resolved || *resolved == resolved->root_path()) continue;
    // Different candidates can resolve to one folder, for instance through links.
    if (std::find(roots.begin(), roots.end(), *resolved) == roots.end()) roots.push_back(*resolved);
  }
  return roots;
}

// With no roots the answer is false, so an empty scope admits nothing.
bool asset_scope_allows(const std::vector<fs::path>& roots, const fs::path& resolved) {
  return std::any_of(roots.begin(), roots.end(), [&](const fs::path& root) { return path_is_within(resolved, root); });
}

}  // namespace tessavolta::platform
