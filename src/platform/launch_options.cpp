#include "platform/launch_options.h"

#include <string_view>

namespace tessavolta::platform {

LaunchOptions parse_launch_options(int argc, char** argv) {
  LaunchOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--automation") {
      options.automation = true;
    } else if (arg == "--startup-probe") {
      options.startup_probe = true;
    } else {
      options.ignored.emplace_back(arg);
    }
  }
  return options;
}

}  // namespace tessavolta::platform
