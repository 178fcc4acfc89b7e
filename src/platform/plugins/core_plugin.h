#pragma once
// The host's own commands, offered like any plug-in's: the application's
// identity ("app:"), the page's event listeners ("event:") and the window
// ("window:"). The host registers them before every other plug-in, so a
// plug-in may still replace one of them.

#include <memory>

#include "platform/plugin.h"

namespace tessavolta::platform {

std::unique_ptr<Plugin> make_core_plugin();

}  // namespace tessavolta::platform
