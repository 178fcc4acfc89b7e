/*
 * An unset check permits the path; a set one decides alone.
 */
#include "commands/path_check.h"

namespace tessavolta {

std::optional<std::string> path_refusal(const PathCheck& check, const std::string& path, PathUse use) {
  if (!check) return std::nullopt;
  return check(path, use);
}

}  // namespace tessavolta
