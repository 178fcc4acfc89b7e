#pragma once
// The single entry of command calls from the page: the seven commands by
// name, each decoded and run inline or as a task, each answered once.

#include "commands/command_call.h"
#include "commands/command_services.h"

namespace tessavolta {

// Takes the call over and returns true when its name is one of the
// commands; returns false and answers nothing otherwise, and the host then
// rejects the call naming the command. The handlers share `services`.
bool dispatch_command(CommandServices& services, CommandCall call);

}  // namespace tessavolta
