/*
 * Plain file helpers for tests; writing and reading throw on failure, so a broken fixture stops
 * the test early.
 */
#include "support/files.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tessavolta::testing {

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  // An empty file gives an empty string, not an error.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_script(const std::filesystem::path& path, const std::string& text) {
  write_file(path, text);
  // A newly created stream file has no execute permission.
  if (::chmod(path.c_str(), 0755) != 0) throw std::runtime_error("cannot make " + path.string() + " executable");
}

// True for directories too; a dangling link counts as missing, because stat follows links.
bool file_exists(const std::filesystem::path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace tessavolta::testing
