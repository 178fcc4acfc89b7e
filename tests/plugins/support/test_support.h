#pragma once
// Temporary folders, small files and minisign keys for the plug-in tests.

#include <filesystem>
#include <string>
#include <vector>

namespace tessavolta::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

void write_file(const std::filesystem::path& path, const std::string& bytes);
std::string read_file(const std::filesystem::path& path);

// Runs a program to its end; throws when it cannot start or fails.
void run_checked(const std::vector<std::string>& argv);

// A minisign key pair made for one test with the minisign tool.
struct MinisignKeys {
  std::filesystem::path public_file;
  std::filesystem::path secret_file;
  std::string public_file_text() const;
  std::string public_key_line() const;
};
MinisignKeys make_minisign_keys(const std::filesystem::path& folder, const std::string& name);
// Signs a file; returns the text of its signature file.
std::string minisign_sign(const MinisignKeys& keys, const std::filesystem::path& file, bool legacy = false);

}  // namespace tessavolta::test
