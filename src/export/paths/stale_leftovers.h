#pragma once
// What a killed export left behind: job folders in the temporary folder and
// partial files beside outputs. An export removes both on every way out,
// but a process that is killed cannot, and the files of a long film or a
// full-size partial file take gigabytes. At the start of an export, what
// this user's exports left whose owning process is gone is removed, by one
// rule: the owner's process id and a clock reading are in the name of each
// (a partial file is found through its marker in the temporary folder, a
// link to it).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace tessavolta {

// The process id and creation time (nanoseconds since 1970) in the name of
// what an export leaves while it runs.
struct LeftoverOwner {
  long pid = 0;
  std::uint64_t created_ns = 0;
};

// The owner in a job folder's name ("{prefix}{pid}-{token}-{nanos}", with
// either path's prefix, job_folder.h); nothing for any other name.
std::optional<LeftoverOwner> job_folder_owner(std::string_view name);

// Whether the process that made a leftover still runs: a process with that
// id exists and started before the leftover was made (a later one only
// reuses the number).
bool leftover_owner_alive(const LeftoverOwner& owner);

// Removes, in `temp_dir`, the job folders owned by this user whose process
// is gone, and returns them. Entries that are not folders, links, other
// users' folders and those of running processes (this one included) are
// left alone.
std::vector<std::filesystem::path> remove_stale_job_folders(const std::filesystem::path& temp_dir);

// The marker of a partial file: "slideshow-export-partial-{pid}-{token}-{nanos}",
// a link in the temporary folder to the partial file, whose name ends in
// ".{token}.partial". The marker's name for this process now.
std::string partial_marker_name(long pid, std::string_view token, std::uint64_t nanos);
// The owner in a marker's name; nothing for any other name.
std::optional<LeftoverOwner> partial_marker_owner(std::string_view name);
// The partial file's name for an output file name and a marker's token.
std::string partial_file_name(std::string_view output_name, std::string_view token);

// Removes, in `temp_dir`, the markers owned by this user whose process is
// gone, with the partial file each names when that is a regular file of
// this user with the marker's token in its name (never anything else), and
// returns the partial files removed.
std::vector<std::filesystem::path> remove_stale_partial_outputs(const std::filesystem::path& temp_dir);

// Both, in the temporary folder where exports make their folders and markers.
std::vector<std::filesystem::path> remove_stale_export_leftovers();

}  // namespace tessavolta
