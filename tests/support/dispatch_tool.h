#pragma once
// The dispatcher's command-line tool, run as the page's commands would be:
// one JSON line per progress message, then the reply.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tessavolta::testing {

struct ToolRun {
  int exit_code = -1;  // -1 when the tool did not start or did not exit
  std::vector<nlohmann::json> lines;
};

ToolRun run_dispatch_tool(const std::vector<std::string>& args);

// Where the tool is, for a test that starts and stops it itself.
std::string dispatch_tool_path();

}  // namespace tessavolta::testing
