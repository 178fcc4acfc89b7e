#pragma once
// The plug-ins the desktop host registers.

#include <memory>
#include <vector>

#include "platform/plugin.h"

namespace tessavolta::platform {

// In registration order: file system, persisted file-access scope, key-value
// store, dialogs, notifications, opener, process, updater. The file system,
// the persisted scope and the dialogs share one set of file grants.
std::vector<std::unique_ptr<Plugin>> make_builtin_plugins();

// The host's own facilities that the page calls like plug-in commands: the
// application's identity ("app:…") and the window's close request and
// destruction ("window:…").
std::vector<std::unique_ptr<Plugin>> make_host_facility_plugins();

}  // namespace tessavolta::platform
