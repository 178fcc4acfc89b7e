/*
 * Turns a path given as text into a resolved path that the grants or the asset scope cover, then
 * does the disk work, and throws an error with a readable message when either step fails. The gate
 * is checked(), which runs before the disk work; only mkdir first tries made_project_folder, which
 * may add a grant to the shared FileGrants object, so that later writes inside that folder pass
 * the gate. Text that arrives in parts waits in staged_, so the parts of one text must go to the
 * same object.
 */
#include "platform/plugins/file_operations.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include <glib.h>

#include "platform/plugins/atomic_file.h"

namespace tessavolta::platform {
namespace fs = std::filesystem;

namespace {

// Takes the error number as an argument, so a caller that must clean up first, as copy_file does,
// can still report the failure that came before the clean-up.
[[noreturn]] void fail(const std::string& what, const std::string& path, int error) {
  throw std::runtime_error(what + " " + path + ": " + std::strerror(error));
}

[[noreturn]] void fail(const std::string& what, const std::string& path, const std::error_code& error) {
  throw std::runtime_error(what + " " + path + ": " + error.message());
}

// Owns one file descriptor and closes it on every way out of a scope, thrown errors included. A
// negative number, as a failed open gives, is held but not closed. Copying is ruled out because
// two owners would close the same number twice, and by then it might belong to another file.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Gives up ownership: the caller must close the number, and the destructor then does nothing.
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// JSON text must be UTF-8, while file names and file contents may hold any bytes. With an explicit
// length GLib counts a NUL byte as invalid too and replaces it, so the repaired text has no inner
// NUL and building a string from the bare pointer keeps all of it.
std::string valid_utf8(std::string bytes) {
  if (g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr)) return bytes;
  gchar* fixed = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
  std::string text(fixed);
  g_free(fixed);
  return text;
}

}  // namespace

// Keeps a reference to the grants, so they must outlive this object. An empty scope function is
// allowed and means that only grants count.
FileOperations::FileOperations(FileGrants& grants, ScopeCheck asset_scope)
    : grants_(grants), asset_scope_(std::move(asset_scope)) {}

// Resolves the path first and matches the result, so neither ".." nor a symbolic link can make a
// path look as if it lay inside a granted folder. Callers must go on with the returned path, since
// that is the one that was judged. With LeafLinks::NoFollow a link at the end stays a link.
fs::path FileOperations::checked(const std::string& path, LeafLinks leaf, Access access, const char* verb) const {
  // System calls stop reading a path at the first NUL, so the path that was judged and the path
  // that was opened would differ.
  if (path.find('\0') != std::string::npos)
    throw std::runtime_error(std::string("Cannot ") + verb + ": the path holds a NUL character");
  auto resolved = resolve_path(path, leaf);
  if (!resolved)
    throw std::runtime_error(std::string("Cannot ") + verb + " \"" + path + "\": the path is not absolute");
  const GrantUse use = access == Access::Write ? GrantUse::Write : GrantUse::Read;
  if (grants_.allows(*resolved, use)) return *resolved;
  if (access == Access::ReadOrScope && asset_scope_ && asset_scope_(*resolved)) return *resolved;
  // This second lookup only picks the message; both ways end in a refusal. A photo picked in an
  // open dialog fails the Write lookup but passes the Read one, so the user learns that it is
  // read-only rather than being told to pick it again.
  if (access == Access::Write && grants_.allows(*resolved, GrantUse::Read)) {
    throw std::runtime_error(std::string("Not allowed to ") + verb + " " + path +
                             ": what was chosen to be opened may only be read; only the project's own folder or "
                             "a file chosen in a save dialog may be changed");
  }
  throw std::runtime_error(std::string("Not allowed to ") + verb + " " + path +
                           ": choose the file or its folder in an open or save dialog first");
}

nlohmann::json FileOperations::read_dir(const std::string& path) const {
  fs::path dir = checked(path, LeafLinks::Follow, Access::Read, "read the folder");
  std::error_code error;
  fs::directory_iterator it(dir, error);
  if (error) fail("Cannot read the folder", path, error);
  nlohmann::json entries = nlohmann::json::array();
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) fail("Cannot read the folder", path, error);
    // A failed status is not an error for the whole listing: an entry that vanishes after it was
    // listed stays in the answer with all three flags false.
    std::error_code status_error;
    fs::file_status status = it->symlink_status(status_error);
    entries.push_back({{"name", valid_utf8(it->path().filename().string())},
                       {"isFile", fs::is_regular_file(status)},
                       {"isDirectory", fs::is_directory(status)},
                       {"isSymlink", fs::is_symlink(status)}});
  }
  // An iterator whose increment fails becomes the end iterator, which ends the loop, so a listing
  // that broke off midway is caught here instead of being returned as complete.
  if (error) fail("Cannot read the folder", path, error);
  return entries;
}

nlohmann::json FileOperations::stat(const std::string& path) const {
  fs::path target = checked(path, LeafLinks::Follow, Access::ReadOrScope, "read the status of");
  struct stat info {};
  if (::stat(target.c_str(), &info) != 0) fail("Cannot read the status of", path, errno);
  struct stat link_info {};
  // Asks about the path as it was given, because the resolved target has its links followed
  // already and would not show up as one.
  bool is_link = ::lstat(path.c_str(), &link_info) == 0 && S_ISLNK(link_info.st_mode);
  // Whole milliseconds: the stamp a file's reader compares stays an integer.
  const std::int64_t whole_ms = info.st_mtim.tv_nsec / 1000000;
  // With tv_sec 12 and tv_nsec 345678901, whole_ms is 345 and the stamp is 12345. A double holds
  // whole numbers exactly up to 2^53, far beyond present-day times in milliseconds.
  nlohmann::json mtime = static_cast<double>(info.st_mtim.tv_sec) * 1000.0 + static_cast<double>(whole_ms);
  return {{"size", static_cast<std::uint64_t>(info.st_size)},
          {"mtime", mtime},
          {"isFile", S_ISREG(info.st_mode)},
          {"isDirectory", S_ISDIR(info.st_mode)},
          {"isSymlink", is_link}};
}

bool FileOperations::exists(const std::string& path) const {
  fs::path target = checked(path, LeafLinks::Follow, Access::ReadOrScope, "look for");
  struct stat info {};
  if (::stat(target.c_str(), &info) == 0) return true;
  // ENOTDIR means that a parent in the path is a plain file, so nothing can exist below it. Other
  // errors, such as a folder that may not be searched, leave the question open and are thrown
  // rather than answered with false.
  if (errno == ENOENT || errno == ENOTDIR) return false;
  fail("Cannot look for", path, errno);
}

// Copies the contents of a regular file into a newly created one and removes the new file again if
// anything fails after its creation. The copy gets the source's read and write bits without the
// execute bits, less the umask: a 0755 source asks for 0644.
void FileOperations::copy_file(const std::string& from, const std::string& to) const {
  fs::path source = checked(from, LeafLinks::Follow, Access::Read, "read");
  fs::path destination = checked(to, LeafLinks::NoFollow, Access::Write, "write");

  Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) fail("Cannot open", from, errno);
  struct stat info {};
  // Asks the open descriptor, not the path, so the type and mode belong to the very file that is
  // copied even if the path is replaced meanwhile.
  if (::fstat(in.get(), &info) != 0) fail("Cannot read the status of", from, errno);
  if (!S_ISREG(info.st_mode)) throw std::runtime_error("Cannot copy " + from + ": not a regular file");

  // O_EXCL makes "never overwrite" hold even against a file that appears
  // between a check and the copy, and refuses to follow a link at `to`.
  Fd out(::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 0666));
  if (out.get() < 0) {
    if (errno == EEXIST) throw std::runtime_error("Cannot copy to " + to + ": a file already exists there");
    fail("Cannot create", to, errno);
  }
  bool ok = false;
  int failure = 0;
  for (;;) {
    // One call may copy less than the 1 GiB asked for, so the loop runs until 0 marks the end of
    // the source. Null offsets make the call use and advance both descriptors' own positions.
    ssize_t n = ::copy_file_range(in.get(), nullptr, out.get(), nullptr, 1 << 30, 0);
    if (n == 0) {
      ok = true;
      break;
    }
    if (n > 0) continue;
    if (errno == EINTR) continue;
    // These errors mean that the kernel cannot copy between these two files this way. Both
    // positions stand where the last successful call left them, so the plain loop carries on from
    // there without repeating or skipping bytes.
    if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) {
      // Fall back to plain reads and writes.
      char buffer[1 << 16];
      for (;;) {
        ssize_t r = ::read(in.get(), buffer, sizeof buffer);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
          failure = errno;
          break;
        }
        if (r == 0) {
          ok = true;
          break;
        }
        ssize_t done = 0;
        // A write may take only part of the buffer: with 65536 bytes read and 40000 written, the
        // next round writes the remaining 25536 from buffer + 40000.
        while (done < r) {
          ssize_t w = ::write(out.get(), buffer + done, static_cast<size_t>(r - done));
          if (w < 0 && errno == EINTR) continue;
          if (w < 0) {
            failure = errno;
            break;
          }
          done += w;
        }
        // The break after a failed write leaves only the inner loop; this one stops the reading
        // too.
        if (failure) break;
      }
      break;
    }
    failure = errno;
    break;
  }
  // Some file systems report a failed write only at close, so success is not settled before this.
  // Releasing the descriptor first keeps the destructor from closing it a second time.
  if (ok && ::close(out.release()) != 0) {
    ok = false;
    failure = errno;
  }
  // The file at the destination was created by this call, so removing it takes nothing that was
  // there before. The error number was saved earlier because unlink may change errno.
  if (!ok) {
    ::unlink(destination.c_str());
    fail("Cannot copy " + from + " to", to, failure);
  }
}

// Returning false means "not handled here": mkdir then sends the path through checked(), which
// gives the proper refusal for a NUL or a relative path.
bool FileOperations::made_project_folder(const std::string& path, bool recursive) const {
  if (path.find('\0') != std::string::npos) return false;
  auto resolved = resolve_path(path, LeafLinks::NoFollow);
  // A path that may be written already needs no new grant and takes the ordinary way in mkdir.
  if (!resolved || grants_.allows(*resolved, GrantUse::Write) || !grants_.allows_project_folder(*resolved)) {
    return false;
  }
  // Only a folder this call makes is granted: one that was there already may
  // hold the user's files. (The picked folder itself is made first when it is
  // gone and parents were asked for.)
  int made = ::mkdir(resolved->c_str(), 0777);
  if (made != 0 && errno == ENOENT && recursive) {
    std::error_code error;
    fs::create_directories(resolved->parent_path(), error);
    if (error) fail("Cannot create the folder", path, error);
    made = ::mkdir(resolved->c_str(), 0777);
  }
  if (made != 0) {
    if (errno != EEXIST) fail("Cannot create the folder", path, errno);
    return false;  // judged below like any other folder
  }
  // Granted only after the folder was made, so a failed mkdir leaves no grant behind. The grant is
  // recursive, which opens everything later put inside the folder to writing.
  grants_.grant(*resolved, true, GrantOrigin::Project);
  return true;
}

void FileOperations::mkdir(const std::string& path, bool recursive) const {
  // Must come before checked(): a new folder inside one picked for opening has no write grant yet
  // and would be refused.
  if (made_project_folder(path, recursive)) return;
  fs::path dir = checked(path, LeafLinks::NoFollow, Access::Write, "create the folder");
  std::error_code error;
  if (recursive) {
    // An existing folder is no error here, unlike in the branch without recursive, where mkdir
    // fails with EEXIST.
    fs::create_directories(dir, error);
    if (!error && !fs::is_directory(dir)) error = std::make_error_code(std::errc::file_exists);
  } else if (::mkdir(dir.c_str(), 0777) != 0) {
    fail("Cannot create the folder", path, errno);
  }
  if (error) fail("Cannot create the folder", path, error);
}

void FileOperations::remove(const std::string& path, bool recursive) const {
  // The last component is not followed and its status is taken with symlink_status, so a link to a
  // folder is unlinked as a link and the folder it points to stays. A missing path is an error.
  fs::path target = checked(path, LeafLinks::NoFollow, Access::Write, "remove");
  std::error_code error;
  fs::file_status status = fs::symlink_status(target, error);
  if (error) fail("Cannot remove", path, error);
  if (fs::is_directory(status)) {
    if (recursive) {
      fs::remove_all(target, error);  // does not follow links inside the tree
      if (error) fail("Cannot remove", path, error);
    } else if (::rmdir(target.c_str()) != 0) {
      fail("Cannot remove", path, errno);
    }
  } else if (::unlink(target.c_str()) != 0) {
    fail("Cannot remove", path, errno);
  }
}

std::string FileOperations::read_text_file(const std::string& path) const {
  fs::path file = checked(path, LeafLinks::Follow, Access::Read, "read");
  // O_NONBLOCK so that opening a named pipe with no writer returns at once
  // instead of waiting for one; the descriptor is then judged by what it is.
  Fd in(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (in.get() < 0) fail("Cannot open", path, errno);
  struct stat info {};
  if (::fstat(in.get(), &info) != 0) fail("Cannot read", path, errno);
  // A pipe, a device (a link to /dev/zero) or a socket has no end a reader
  // can count on: only regular files are read whole.
  if (!S_ISREG(info.st_mode)) throw std::runtime_error("Cannot read " + path + ": not a regular file");
  auto too_large = [&] {
    return std::runtime_error("Cannot read " + path + ": the file is larger than " +
                              std::to_string(kMaxTextFileBytes / (std::size_t{1024} * 1024)) +
                              " MiB, the most a text or project file may be");
  };
  // Tested before the reserve below, so a huge file is refused before memory is claimed for it.
  if (static_cast<std::uintmax_t>(info.st_size) > kMaxTextFileBytes) throw too_large();
  std::string bytes;
  bytes.reserve(static_cast<size_t>(info.st_size));
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = ::read(in.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail("Cannot read", path, errno);
    if (n == 0) break;
    // The file may grow while it is read; the bound holds for what is read.
    if (bytes.size() + static_cast<size_t>(n) > kMaxTextFileBytes) throw too_large();
    bytes.append(buffer, static_cast<size_t>(n));
  }
  // Opening a project is the moment to clear what killed saves of it left.
  if (is_project_file(file)) remove_stale_temp_files(file);
  return valid_utf8(std::move(bytes));
}

// Only checks and resolves; the disk entry itself is not opened. A link at the end is kept, so the
// link is shown rather than its target.
std::string FileOperations::revealable(const std::string& path) const {
  return checked(path, LeafLinks::NoFollow, Access::ReadOrScope, "reveal").string();
}

void FileOperations::write_text_file(const std::string& path, std::string_view text, TextPart part) {
  // Following a link here writes what it points to, which must be granted too.
  fs::path file = checked(path, LeafLinks::Follow, Access::Write, "write");
  const std::string too_large = "Cannot write " + path + ": the text is larger than " +
                                std::to_string(kMaxTextFileBytes / (std::size_t{1024} * 1024)) +
                                " MiB, the most a text or project file may be";
  // Yields a text only once it is complete; until then nothing is written and the file keeps its
  // old contents. The key is the resolved path, so /a/./b and /a/b name the same text.
  if (auto whole = staged_.add(file.string(), part, text, kMaxTextFileBytes, too_large)) {
    write_file_atomically(file, *whole);
  }
}

}  // namespace tessavolta::platform
