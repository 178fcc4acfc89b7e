#pragma once
// Small files written and read by tests.

#include <filesystem>
#include <string>

namespace tessavolta::testing {

// Throw std::runtime_error when the file cannot be written or read.
void write_file(const std::filesystem::path& path, const std::string& bytes);
std::string read_file(const std::filesystem::path& path);
// Writes `text` to `path` and makes it executable.
void write_script(const std::filesystem::path& path, const std::string& text);
bool file_exists(const std::filesystem::path& path);

}  // namespace tessavolta::testing
