#include "commands/dispatch.h"

#include "commands/export_commands.h"
#include "commands/media_commands.h"
#include "wire/message_limits.h"

namespace tessavolta {

bool dispatch_command(CommandServices& services, CommandCall call) {
  for (const auto rows : {media_command_rows(), export_command_rows()}) {
    for (const CommandRow& row : rows) {
      if (row.name == call.name) {
        // Before any handler walks the arguments, and before an error text
        // could render them.
        if (auto refusal = message_value_refusal(call.args)) {
          call.reject("invalid args for command `" + call.name + "`: the arguments are " + *refusal);
          return true;
        }
        row.handle(services, std::move(call));
        return true;
      }
    }
  }
  return false;
}

}  // namespace tessavolta
