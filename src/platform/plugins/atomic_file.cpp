#include "platform/plugins/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace tessavolta::platform {
namespace {

std::string system_error_text(int error) { return std::strerror(error); }

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path, int error) {
  throw std::runtime_error(what + " " + path.string() + ": " + system_error_text(error));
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
  std::filesystem::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  std::string pattern = (dir / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
  fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd_ < 0) fail("Cannot create a temporary file for", target, errno);
  path_ = pattern;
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
  if (::close(fd_) != 0) {
    fd_ = -1;
    fail("Cannot write", target_, errno);
  }
  fd_ = -1;
  if (::rename(path_.c_str(), target_.c_str()) != 0) fail("Cannot replace", target_, errno);
  committed_ = true;
  sync_directory(target_.parent_path().empty() ? "." : target_.parent_path());
}

void write_file_atomically(const std::filesystem::path& target, std::string_view bytes) {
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
