#include "platform/plugins/atomic_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace tessavolta::platform {
namespace {

std::string system_error_text(int error) { return std::strerror(error); }

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path, int error) {
  throw std::runtime_error(what + " " + path.string() + ": " + system_error_text(error));
}

std::filesystem::path folder_of(const std::filesystem::path& target) {
  std::filesystem::path dir = target.parent_path();
  return dir.empty() ? std::filesystem::path(".") : dir;
}

std::string temp_name_prefix(const std::filesystem::path& target) { return "." + target.filename().string() + ".tmp-"; }

// Whether `path` still names the file open as `fd`.
bool same_file(int fd, const std::filesystem::path& path) {
  struct stat open_file {};
  struct stat named {};
  return ::fstat(fd, &open_file) == 0 && ::lstat(path.c_str(), &named) == 0 && open_file.st_dev == named.st_dev &&
         open_file.st_ino == named.st_ino;
}

// mkostemp's six characters: letters and digits.
bool is_temp_suffix(std::string_view suffix) {
  if (suffix.size() != 6) return false;
  for (char c : suffix) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

void sync_directory(const std::filesystem::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);  // best effort: some file systems refuse fsync on folders
    ::close(fd);
  }
}

}  // namespace

SiblingTempFile::SiblingTempFile(const std::filesystem::path& target) : target_(target) {
  const std::string pattern_text = (folder_of(target) / (temp_name_prefix(target) + "XXXXXX")).string();
  // The lock marks the file as in use (see remove_stale_temp_files). A
  // cleaner may find the file between its creation and the lock and remove
  // it; the name then no longer leads to our file, and another is made.
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string pattern = pattern_text;
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) fail("Cannot create a temporary file for", target, errno);
    path_ = pattern;
    if (::flock(fd_, LOCK_EX) != 0) fail("Cannot lock a temporary file for", target, errno);
    if (same_file(fd_, path_)) return;
    ::close(fd_);
    fd_ = -1;
  }
  fail("Cannot create a temporary file for", target, EEXIST);
}

SiblingTempFile::~SiblingTempFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_) ::unlink(path_.c_str());
}

void SiblingTempFile::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("Cannot write", target_, errno);
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void SiblingTempFile::commit(unsigned mode) {
  if (::fchmod(fd_, mode) != 0) fail("Cannot set permissions of", target_, errno);
  if (::fsync(fd_) != 0) fail("Cannot flush", target_, errno);
  // The lock must outlive the close (whose error still stops the commit)
  // until the rename: a second descriptor of the same open file keeps it.
  const int lock_fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (lock_fd < 0) fail("Cannot write", target_, errno);
  if (::close(fd_) != 0) {
    fd_ = -1;
    ::close(lock_fd);
    fail("Cannot write", target_, errno);
  }
  fd_ = -1;
  const bool renamed = ::rename(path_.c_str(), target_.c_str()) == 0;
  const int rename_error = errno;
  ::close(lock_fd);
  if (!renamed) fail("Cannot replace", target_, rename_error);
  committed_ = true;
  sync_directory(target_.parent_path().empty() ? "." : target_.parent_path());
}

std::vector<std::filesystem::path> remove_stale_temp_files(const std::filesystem::path& target) {
  std::vector<std::filesystem::path> removed;
  const std::string prefix = temp_name_prefix(target);
  std::error_code error;
  std::filesystem::directory_iterator it(folder_of(target), error);
  if (error) return removed;
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) break;
    const std::string name = it->path().filename().string();
    if (!name.starts_with(prefix) || !is_temp_suffix(std::string_view(name).substr(prefix.size()))) continue;
    // Never follows a link, and never waits for a lock a live write holds.
    const int fd = ::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat meta {};
    const bool stale = ::fstat(fd, &meta) == 0 && S_ISREG(meta.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                       same_file(fd, it->path());
    if (stale && ::unlink(it->path().c_str()) == 0) removed.push_back(it->path());
    ::close(fd);
  }
  return removed;
}

void write_file_atomically(const std::filesystem::path& target, std::string_view bytes) {
  remove_stale_temp_files(target);
  unsigned mode = 0644;
  struct stat existing {};
  if (::stat(target.c_str(), &existing) == 0) {
    mode = existing.st_mode & 07777;
  }
  SiblingTempFile temp(target);
  temp.write_all(bytes);
  temp.commit(mode);
}

}  // namespace tessavolta::platform
