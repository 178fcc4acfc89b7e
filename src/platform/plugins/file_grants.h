#pragma once
// The paths the page may reach through the file-system commands. A path is
// granted when the user picks it in an open or save dialog: a picked file by
// itself, a picked folder with everything inside it. Grants are kept in a
// small JSON file in the app's data folder so they survive restarts.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tessavolta::platform {

struct PathGrant {
  std::filesystem::path path;  // absolute, symbolic links resolved
  bool recursive = false;      // a folder with everything inside it

  bool operator==(const PathGrant&) const = default;
};

// How a path is resolved before it is matched against grants or scopes.
enum class LeafLinks {
  Follow,    // the operation acts on what the path points to (read, write, list)
  NoFollow,  // the operation acts on the entry itself (remove)
};

// The absolute form of `path` with "." and ".." removed and every symbolic
// link resolved (the last component only with LeafLinks::Follow). Parts that
// do not exist yet are kept as written. Nothing for a relative or empty path.
std::optional<std::filesystem::path> resolve_path(const std::filesystem::path& path, LeafLinks leaf);

// Whether `path` is `root` or lies inside it, compared component by
// component (so /a/bc is not inside /a/b). Both must be resolved.
bool path_is_within(const std::filesystem::path& path, const std::filesystem::path& root);

// True when a resolved path is covered by one of the grants.
bool grants_allow(const std::vector<PathGrant>& grants, const std::filesystem::path& resolved);

// What an export may write: a path the grants cover, or, in the folder of a
// granted file, a ".wav" named after that file ("{stem}-….wav"), as the
// stems and the mix-down written beside the file the user chose are.
bool grants_allow_output(const std::vector<PathGrant>& grants, const std::filesystem::path& resolved);

// Reads a grants file. A missing, unreadable or corrupt file gives no grants.
std::vector<PathGrant> read_grants_file(const std::filesystem::path& file);
void write_grants_file(const std::filesystem::path& file, const std::vector<PathGrant>& grants);

// The grants of this run, shared by the file system and the dialogs; safe to
// use from any thread.
class FileGrants {
 public:
  // Binds the grants to their file and reads what earlier runs granted.
  void attach_file(const std::filesystem::path& file);
  // Grants a path picked by the user and saves the grants file. Throws only
  // when the path cannot be resolved; a failed save keeps the grant for this
  // run and is reported on standard error.
  void grant(const std::filesystem::path& path, bool recursive);
  bool allows(const std::filesystem::path& resolved) const;
  bool allows_output(const std::filesystem::path& resolved) const;
  std::vector<PathGrant> snapshot() const;

 private:
  mutable std::mutex mutex_;
  std::filesystem::path file_;
  std::vector<PathGrant> grants_;
};

// The extra folders a picked project file brings with it: its project's
// "visuals" and "audio" folders, and the project folder itself when the file
// is the project's own bundle file (the folder is named after the file).
std::vector<std::filesystem::path> project_folders_of(const std::filesystem::path& project_file);

// Whether a picked path is a project file.
bool is_project_file(const std::filesystem::path& path);

}  // namespace tessavolta::platform
