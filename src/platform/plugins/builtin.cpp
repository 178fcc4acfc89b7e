#include "platform/plugins/builtin.h"

#include "platform/plugins/plugin_classes.h"

namespace tessavolta::platform {

std::vector<std::unique_ptr<Plugin>> make_builtin_plugins() {
  auto grants = std::make_shared<plugin_support::SharedGrants>();
  std::vector<std::unique_ptr<Plugin>> plugins;
  plugins.push_back(make_fs_plugin(grants));
  plugins.push_back(make_persisted_scope_plugin(grants));
  plugins.push_back(make_store_plugin());
  plugins.push_back(make_dialog_plugin(grants));
  plugins.push_back(make_notification_plugin());
  plugins.push_back(make_opener_plugin());
  plugins.push_back(make_process_plugin());
  plugins.push_back(make_updater_plugin());
  return plugins;
}

}  // namespace tessavolta::platform
