#pragma once
// The single entry of command calls from the page: the seven commands by
// name, each decoded and run inline or as a task, each answered once.

#include "commands/command_call.h"

namespace tessavolta {

// Takes the call over and returns true when its name is one of the
// commands; returns false and answers nothing otherwise, and the host then
// rejects the call naming the command.
bool dispatch_command(CommandCall call);

}  // namespace tessavolta
