/*
 * Makes a uniquely named folder on construction and deletes its whole tree on destruction.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <stdexcept>

namespace tessavolta::testing {

TempDir::TempDir(const std::string& name) {
  std::string pattern = (std::filesystem::temp_directory_path() / ("tessavolta-" + name + "-XXXXXX")).string();
  // mkdtemp writes the chosen name over the X's in place, so the pattern must be a writable
  // string.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary folder " + pattern);
  path_ = std::filesystem::canonical(pattern);
  text_ = path_.string();
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace tessavolta::testing
