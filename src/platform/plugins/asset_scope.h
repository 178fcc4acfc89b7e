#pragma once
// The folders whose files the page may load as media and query metadata of:
// the user's home and special folders, the temporary folder, and the mount
// points of removable disks.

#include <filesystem>
#include <vector>

namespace tessavolta::platform {

// The scope's folders on this machine, resolved. Read anew at every call.
std::vector<std::filesystem::path> asset_scope_roots();

// Whether a resolved path lies inside one of `roots`.
bool asset_scope_allows(const std::vector<std::filesystem::path>& roots, const std::filesystem::path& resolved);

}  // namespace tessavolta::platform
