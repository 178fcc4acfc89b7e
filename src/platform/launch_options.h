#pragma once
#include <string>
#include <vector>

namespace tessavolta::platform {

struct LaunchOptions {
  // Let WebKitWebDriver drive the window (end-to-end tests). Never on otherwise.
  bool automation = false;
  // Take the page from the front-end's development server (--dev).
  bool dev_server = false;
  // Print when the first page has rendered, then quit (start-up benchmark).
  bool startup_probe = false;
  std::vector<std::string> ignored;
};

LaunchOptions parse_launch_options(int argc, char** argv);

// With the start-up probe on, notes on standard error when a phase of
// start-up was reached ("startup-phase NAME REALTIME_US").
void mark_startup_phase(const LaunchOptions& options, const char* phase);

}  // namespace tessavolta::platform
