/*
 * Creates a new instance of each plug-in listed below and hands ownership to the caller. The push
 * order is the registration order that the header promises, so keep the two in step.
 */
#include "platform/plugins/builtin.h"

#include "platform/plugins/plugin_classes.h"

namespace tessavolta::platform {

std::vector<std::unique_ptr<Plugin>> make_builtin_plugins() {
  std::vector<std::unique_ptr<Plugin>> plugins;
  plugins.push_back(make_fs_plugin());
  plugins.push_back(make_persisted_scope_plugin());
  plugins.push_back(make_store_plugin());
  plugins.push_back(make_dialog_plugin());
  plugins.push_back(make_notification_plugin());
  plugins.push_back(make_opener_plugin());
  plugins.push_back(make_process_plugin());
  plugins.push_back(make_updater_plugin());
  return plugins;
}

}  // namespace tessavolta::platform
