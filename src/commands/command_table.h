#pragma once
// One row of the command table: a name matched exactly, and the handler that
// takes the call over, given the services of the dispatcher that owns them.
// A handler answers the call exactly once, either before it returns (inline
// commands) or later from the blocking pool (task commands);
// command_runner.h has the two ways.

#include <string_view>

#include "commands/command_call.h"
#include "commands/command_services.h"

namespace tessavolta {

struct CommandRow {
  std::string_view name;
  void (*handle)(CommandServices& services, CommandCall call);
};

}  // namespace tessavolta
