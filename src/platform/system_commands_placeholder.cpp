// Stands in for the system's command dispatcher until it is built: the seven
// commands are known by name and refused, never faked.

#include <array>
#include <string_view>

#include "commands/dispatch.h"

namespace tessavolta {

bool dispatch_command(CommandCall call) {
  static constexpr std::array<std::string_view, 7> kNames = {
      "probe_media",   "probe_media_batch", "verify_media_inspector", "extract_preview_frame",
      "extract_preview_audio", "run_export", "cancel_export"};
  for (auto name : kNames) {
    if (call.name == name) {
      call.reject("Command not available yet: " + call.name);
      return true;
    }
  }
  return false;
}

}  // namespace tessavolta
