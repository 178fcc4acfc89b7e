#pragma once
// The paths the page may reach through the file-system commands. A path is
// granted when the user picks it in an open or save dialog: a picked file by
// itself, a picked folder with everything inside it. What a grant allows
// follows from where it came from: what was picked to be opened may only be
// read, so that picking photos to import never lets the page change them;
// writing needs a save dialog's answer or the folder of a project the user
// created or opened. Grants are kept in a small JSON file in a folder of
// their own, beside the key-value stores but out of their reach, so that
// they survive restarts and only the dialogs can add to them.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tessavolta::platform {

// Where a grant came from.
enum class GrantOrigin {
  OpenPick,  // chosen in an open dialog; also every grant saved before origins were recorded
  SavePick,  // a save dialog's answer
  Project,   // the folder (or file) of a project the user created or opened
};

// What an operation does with the path it is given.
enum class GrantUse { Read, Write };

struct PathGrant {
  std::filesystem::path path;  // absolute, symbolic links resolved
  bool recursive = false;      // a folder with everything inside it
  GrantOrigin origin = GrantOrigin::OpenPick;

  bool operator==(const PathGrant&) const = default;
};

// Whether a grant of this origin allows the use: every grant allows reading,
// only save answers and projects allow writing, removing and exporting.
bool origin_allows(GrantOrigin origin, GrantUse use);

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

// True when a resolved path is covered by one of the grants that allow the use.
bool grants_allow(const std::vector<PathGrant>& grants, const std::filesystem::path& resolved, GrantUse use);

// What an export may write: a path the writable grants cover, or, in the
// folder of a granted file, a ".wav" named after that file ("{stem}-….wav"),
// as the stems and the mix-down written beside the file the user chose are.
bool grants_allow_output(const std::vector<PathGrant>& grants, const std::filesystem::path& resolved);

// Whether a folder that does not exist yet may be made as a new project's
// folder: it lies directly inside a folder the user picked. Creating a
// project asks for its location with the folder dialog, and a folder made
// new holds nothing of the user's that writing in it could harm.
bool grants_allow_project_folder(const std::vector<PathGrant>& grants, const std::filesystem::path& resolved);

// Reads a grants file. A missing, unreadable or corrupt file gives no grants;
// an entry with no known origin reads as an open-dialog pick.
std::vector<PathGrant> read_grants_file(const std::filesystem::path& file);
void write_grants_file(const std::filesystem::path& file, const std::vector<PathGrant>& grants);

// Where the grants are kept inside the app's data folder: a folder of their
// own, which no store name can reach (store names hold no separator, and the
// folder's own name is refused, so that no store can take its place).
inline constexpr const char* kGrantsFolderName = "access";
std::filesystem::path grants_file_in(const std::filesystem::path& data_dir);
// The file name earlier versions kept their grants under, in the data folder
// itself, where the key-value stores live; the stores refuse this name.
inline constexpr const char* kLegacyGrantsFileName = "file-access-grants.json";

// The grants of this run, shared by the file system and the dialogs; safe to
// use from any thread.
class FileGrants {
 public:
  // Binds the grants to their file and reads what earlier runs granted.
  void attach_file(const std::filesystem::path& file);
  // Takes over the grants file of an earlier version: its grants, which
  // cannot tell where they came from, are kept as open-dialog picks (read
  // only), saved in the attached file, and the old file is removed.
  void adopt_legacy_file(const std::filesystem::path& legacy);
  // Grants a path picked by the user and saves the grants file. Throws only
  // when the path cannot be resolved; a failed save keeps the grant for this
  // run and is reported on standard error.
  void grant(const std::filesystem::path& path, bool recursive, GrantOrigin origin);
  bool allows(const std::filesystem::path& resolved, GrantUse use) const;
  bool allows_output(const std::filesystem::path& resolved) const;
  bool allows_project_folder(const std::filesystem::path& resolved) const;
  std::vector<PathGrant> snapshot() const;

 private:
  void save_locked() const;

  mutable std::mutex mutex_;
  std::filesystem::path file_;
  std::vector<PathGrant> grants_;
};

// Binds `grants` to their file in the app's data folder and takes over what
// an earlier version kept there (see adopt_legacy_file).
void restore_grants(FileGrants& grants, const std::filesystem::path& data_dir);

// The extra folders a picked project file brings with it: its project's
// "visuals" and "audio" folders, and the project folder itself when the file
// is the project's own bundle file (the folder is named after the file).
std::vector<std::filesystem::path> project_folders_of(const std::filesystem::path& project_file);

// Whether a picked path is a project file.
bool is_project_file(const std::filesystem::path& path);

}  // namespace tessavolta::platform
