#pragma once
// Starting the running program again in place of this process.

#include <filesystem>
#include <string>
#include <vector>

namespace tessavolta::platform {

// The running executable, from /proc/self/exe.
std::filesystem::path running_executable();

// This process's command line as it was started.
std::vector<std::string> running_command_line();

// Replaces this process with a new run of the executable and the same
// arguments. Returns only on failure, with the system's error text.
std::string relaunch_self();

}  // namespace tessavolta::platform
