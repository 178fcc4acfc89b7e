#pragma once
// Segment folders that a killed export left in the temporary folder. A
// segmented export removes its folder on every way out, but a process that
// is killed cannot, and lossless segments of a long film take gigabytes.
// At the start of an export, the folders of this user whose owning process
// is gone are removed.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace tessavolta {

// The process id and creation time (nanoseconds since 1970) in a segment
// folder's name ("slideshow-export-segments-{pid}-{token}-{nanos}");
// nothing for any other name.
struct SegmentDirOwner {
  long pid = 0;
  std::uint64_t created_ns = 0;
};
std::optional<SegmentDirOwner> segment_dir_owner(std::string_view name);

// Whether the process that made a folder still runs: a process with that id
// exists and started before the folder was made (a later one only reuses
// the number).
bool segment_dir_owner_alive(const SegmentDirOwner& owner);

// Removes, in `temp_dir`, the segment folders owned by this user whose
// process is gone, and returns them. Entries that are not folders, links,
// other users' folders and those of running processes (this one included)
// are left alone.
std::vector<std::filesystem::path> remove_stale_segment_dirs(const std::filesystem::path& temp_dir);

// The same in the folder where segmented exports make theirs.
std::vector<std::filesystem::path> remove_stale_segment_dirs();

}  // namespace tessavolta
