#pragma once
// The export rows of the command table: run_export (a task command) and
// cancel_export (inline). They live with the export engine; while it is not
// part of the build the list is empty and the dispatcher leaves both names
// unhandled, so their calls are rejected like unknown ones.

#include <span>

#include "commands/command_table.h"

namespace tessavolta {

std::span<const CommandRow> export_command_rows();

}  // namespace tessavolta
