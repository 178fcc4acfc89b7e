#pragma once
// The local files the page may reach without picking them in a dialog: what
// it loads through the local-file origin, what the file-system plug-in lets
// it query, and the media the page's commands may read. One rule for all
// three, built once from the configuration's patterns ("$HOME/**/*"). A path
// is resolved (symbolic links followed) before it is matched, so neither
// ".." nor a link can lead outside the listed folders.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessavolta::platform {

// Where the pattern variables point on this machine.
struct ScopeFolders {
  std::filesystem::path home, document, download, pictures, music, video, temp;
  std::string user;
};

// One allowed entry: a folder whose whole tree is allowed, or one exact path.
struct ScopeEntry {
  std::filesystem::path path;
  bool recursive = false;
  bool operator==(const ScopeEntry&) const = default;
};

// Expands the configured patterns: "$NAME" stands for one of the folders
// above, any other pattern for itself (the places this system mounts disks,
// "/media", "/run/media" and "/mnt", are listed as they are); an unknown
// "$NAME" or an empty folder is dropped.
std::vector<ScopeEntry> expand_scope_patterns(const std::vector<std::string>& patterns, const ScopeFolders& folders);

// The real path of an existing entry named by a requested path (decoded
// already, and never decoded again, so "100%.png" names itself): absolute,
// without a NUL, every link resolved. Nothing otherwise.
std::optional<std::filesystem::path> resolve_requested_path(std::string_view path);

// Decodes %XX escapes. Fails on a malformed escape or an encoded NUL.
std::optional<std::string> percent_decode(std::string_view text);

class AssetScope {
 public:
  AssetScope() = default;
  // Entries are resolved here once (an existing folder through its links), so
  // that a resolved request path compares against resolved folders. A
  // recursive entry that resolves to the root of the file system is dropped.
  AssetScope(std::vector<ScopeEntry> allow, std::vector<ScopeEntry> deny);

  // Whether an absolute, already resolved path lies inside the scope.
  bool contains(const std::filesystem::path& resolved) const;

  // Resolves a requested path (decoded already, and never decoded again, so
  // "100%.png" names itself) on disk and answers the real path of an
  // existing entry inside the scope; nothing otherwise.
  std::optional<std::filesystem::path> resolve_decoded(std::string_view path) const;

  const std::vector<ScopeEntry>& allowed() const { return allow_; }

 private:
  std::vector<ScopeEntry> allow_;
  std::vector<ScopeEntry> deny_;
};

}  // namespace tessavolta::platform
