/*
 * Runs the dispatcher's tool to its end and parses each line of its standard output as JSON.
 */
#include "support/dispatch_tool.h"

#include <sstream>

#include "process/child_process.h"

namespace tessavolta::testing {

std::string dispatch_tool_path() { return TESSAVOLTA_DISPATCH_TOOL; }

ToolRun run_dispatch_tool(const std::vector<std::string>& args) {
  ToolRun result;
  const auto run = run_process(TESSAVOLTA_DISPATCH_TOOL, args);
  if (!run) return result;
  // A run ended by a signal has no exit code and gives -1.
  result.exit_code = run->status.exited ? run->status.code : -1;
  std::istringstream lines(run->out);
  for (std::string line; std::getline(lines, line);) result.lines.push_back(nlohmann::json::parse(line));
  return result;
}

}  // namespace tessavolta::testing
