#include "commands/export_commands.h"

namespace tessavolta {

std::span<const CommandRow> export_command_rows() { return {}; }

}  // namespace tessavolta
