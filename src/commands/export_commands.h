#pragma once
// The export rows of the command table: run_export (a task command that
// renders one file on the blocking pool, in the services' export session)
// and cancel_export (inline: raises that session's cancel flag and answers
// at once).

#include <span>

#include "commands/command_table.h"

namespace tessavolta {

std::span<const CommandRow> export_command_rows();

}  // namespace tessavolta
