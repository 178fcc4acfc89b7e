/*
 * Turns the command line into start-up switches and, with the probe on, writes time-stamped marks
 * to standard error.
 */
#include "platform/launch_options.h"

#include <cstdio>
#include <string_view>

#include <glib.h>

namespace tessavolta::platform {

LaunchOptions parse_launch_options(int argc, char** argv) {
  LaunchOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--automation") {
      options.automation = true;
    } else if (arg == "--dev") {
      options.dev_server = true;
    } else if (arg == "--startup-probe") {
      options.startup_probe = true;
    } else {
      // Unknown arguments are kept instead of stopping the start; matching is exact, so "--dev=1"
      // lands here and leaves dev_server off.
      options.ignored.emplace_back(arg);
    }
  }
  return options;
}

}  // namespace tessavolta::platform

void tessavolta::platform::mark_startup_phase(const LaunchOptions& options, const char* phase) {
  if (!options.startup_probe) return;
  std::fprintf(stderr, "startup-phase %s %lld\n", phase, static_cast<long long>(g_get_real_time()));
}
