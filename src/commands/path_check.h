#pragma once
// Asking a call's host whether a path may be used, before any work touches
// it. A refused path ends the command with an error of its own result family
// (an unreadable probe or preview, an invalid export request), never with a
// rejected call: the page then treats it like any file it cannot use.

#include <optional>
#include <string>

#include "commands/command_call.h"

namespace tessavolta {

// The host's reason to refuse, or nothing when the call has no check or the
// check lets the path through.
std::optional<std::string> path_refusal(const PathCheck& check, const std::string& path, PathUse use);

}  // namespace tessavolta
