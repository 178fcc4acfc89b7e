#pragma once
// Whole-file writes that readers and crashes never see half done: the bytes
// go to a temporary file beside the target, are flushed to disk, and the
// temporary file is renamed over the target.

#include <filesystem>
#include <string_view>
#include <vector>

namespace tessavolta::platform {

// Throws std::runtime_error with a message naming the path on failure; the
// target is then left as it was. An existing target keeps its permissions.
// Temporary files that killed writes of the same target left behind are
// removed first.
void write_file_atomically(const std::filesystem::path& target, std::string_view bytes);

// Removes the temporary files of `target` (".{name}.tmp-XXXXXX" beside it)
// that no write holds: a writer keeps its temporary file locked until the
// rename, so an unlocked one belongs to a write that was killed. Returns
// what was removed; errors only leave files in place.
std::vector<std::filesystem::path> remove_stale_temp_files(const std::filesystem::path& target);

// A temporary file created next to `target`, removed again unless committed.
class SiblingTempFile {
 public:
  explicit SiblingTempFile(const std::filesystem::path& target);
  ~SiblingTempFile();
  SiblingTempFile(const SiblingTempFile&) = delete;
  SiblingTempFile& operator=(const SiblingTempFile&) = delete;

  int fd() const { return fd_; }
  const std::filesystem::path& path() const { return path_; }
  void write_all(std::string_view bytes);
  // Flushes, applies `mode`, and renames the file over the target.
  void commit(unsigned mode);

 private:
  std::filesystem::path target_;
  std::filesystem::path path_;
  int fd_ = -1;
  bool committed_ = false;
};

}  // namespace tessavolta::platform
