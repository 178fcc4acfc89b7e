#pragma once
// The one temporary folder of the native tests.

#include <filesystem>
#include <string>

namespace tessavolta::testing {

// A fresh folder under the system temporary folder, removed with everything
// in it when the object goes. Its path is resolved, so that tests compare
// against the paths the code under test resolves.
class TempDir {
 public:
  explicit TempDir(const std::string& name = "test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The path as text, for messages and arguments that are strings.
  const std::string& str() const { return text_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
  std::string text_;
};

}  // namespace tessavolta::testing
