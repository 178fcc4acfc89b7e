#pragma once
// Factories of the individual plug-ins (see builtin.h for their order).

#include <memory>

#include "platform/plugin.h"
#include "platform/plugins/plugin_support.h"

namespace tessavolta::platform {

std::unique_ptr<Plugin> make_fs_plugin();
std::unique_ptr<Plugin> make_persisted_scope_plugin();
std::unique_ptr<Plugin> make_store_plugin();
std::unique_ptr<Plugin> make_dialog_plugin();
std::unique_ptr<Plugin> make_notification_plugin();
std::unique_ptr<Plugin> make_opener_plugin();
std::unique_ptr<Plugin> make_process_plugin();
std::unique_ptr<Plugin> make_updater_plugin();

}  // namespace tessavolta::platform
