#include "commands/dispatch.h"

#include "commands/export_commands.h"
#include "commands/media_commands.h"

namespace tessavolta {

bool dispatch_command(CommandCall call) {
  for (const auto rows : {media_command_rows(), export_command_rows()}) {
    for (const CommandRow& row : rows) {
      if (row.name == call.name) {
        row.handle(std::move(call));
        return true;
      }
    }
  }
  return false;
}

}  // namespace tessavolta
