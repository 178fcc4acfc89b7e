#pragma once
// Minisign keys for the plug-in tests (folders and files come from the
// shared test support).

#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/temp_dir.h"

namespace tessavolta::testing {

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

}  // namespace tessavolta::testing
