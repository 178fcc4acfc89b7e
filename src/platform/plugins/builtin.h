#pragma once
// The plug-ins the desktop host registers.

#include <memory>
#include <vector>

#include "platform/plugin.h"

namespace tessavolta::platform {

// In registration order: file system, persisted file-access scope, key-value
// store, dialogs, notifications, opener, process, updater. The file system,
// the persisted scope and the dialogs share the host's file grants.
std::vector<std::unique_ptr<Plugin>> make_builtin_plugins();

}  // namespace tessavolta::platform
