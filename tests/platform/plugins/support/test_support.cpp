/*
 * Runs the minisign command-line tool for the tests and hands back what it wrote. Key making and
 * signing both go through run_checked, which turns a failed start or a bad exit status into an
 * exception, so the callers can read the output files without checking first.
 */
#include "support/test_support.h"

#include <sstream>
#include <stdexcept>

#include <glib.h>

namespace tessavolta::testing {

void run_checked(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  // The pointers refer to the strings in argv, which outlive the call; the list must end with a
  // null pointer.
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint status = 0;
  GError* error = nullptr;
  bool ran =
      g_spawn_sync(nullptr, args.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err, &status, &error);
  std::string err_text = err ? err : "";
  g_free(out);
  g_free(err);
  if (!ran) {
    std::string message = error->message;
    g_error_free(error);
    throw std::runtime_error("cannot run " + argv.front() + ": " + message);
  }
  if (!g_spawn_check_wait_status(status, nullptr)) throw std::runtime_error(argv.front() + " failed: " + err_text);
}

std::string MinisignKeys::public_file_text() const { return read_file(public_file); }

std::string MinisignKeys::public_key_line() const {
  std::istringstream lines(public_file_text());
  std::string line;
  std::getline(lines, line);
  // The second read overwrites the first, so the comment line is dropped and the key line is
  // returned.
  std::getline(lines, line);
  return line;
}

MinisignKeys make_minisign_keys(const std::filesystem::path& folder, const std::string& name) {
  MinisignKeys keys{folder / (name + ".pub"), folder / (name + ".key")};
  // -W makes a key without a password, so neither this call nor later signing stops to prompt.
  run_checked({TESSAVOLTA_MINISIGN, "-G", "-W", "-p", keys.public_file.string(), "-s", keys.secret_file.string()});
  return keys;
}

std::string minisign_sign(const MinisignKeys& keys, const std::filesystem::path& file, bool legacy) {
  std::filesystem::path sig = file.string() + ".minisig";
  std::vector<std::string> argv{TESSAVOLTA_MINISIGN, "-S", "-s",        keys.secret_file.string(), "-m",
                                file.string(),       "-x", sig.string()};
  // -l asks the tool for its older signature format, which the verifier must accept too.
  if (legacy) argv.emplace_back("-l");
  run_checked(argv);
  return read_file(sig);
}

}  // namespace tessavolta::testing
