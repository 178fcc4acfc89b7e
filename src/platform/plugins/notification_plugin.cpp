// The notifications plug-in, over the desktop's notification service. The
// permission is the presence of that service: with none on the session bus
// the page falls back to its own messages.

#include "platform/plugins/build_settings.h"
#include "platform/plugins/desktop_bus.h"
#include "platform/plugins/plugin_classes.h"

namespace tessavolta::platform {
namespace {
using plugin_support::command;
using plugin_support::optional_text_arg;
using plugin_support::text_arg;

class NotificationPlugin : public Plugin {
 public:
  std::string name() const override { return "notification"; }

  std::vector<PluginCommand> commands(PluginHost&) override {
    const RunOn w = RunOn::Worker;
    return {
        command("notification:is_permission_granted", w,
                [](CommandCall&) { return nlohmann::json(notification_service_available()); }),
        command("notification:request_permission", w,
                [](CommandCall&) { return nlohmann::json(notification_service_available() ? "granted" : "denied"); }),
        command("notification:notify", w,
                [](CommandCall& c) {
                  send_desktop_notification(build_settings::kAppName, build_settings::kAppIdentifier,
                                            text_arg(c.args, "title"), optional_text_arg(c.args, "body"));
                  return nlohmann::json();
                }),
    };
  }
};

}  // namespace

std::unique_ptr<Plugin> make_notification_plugin() { return std::make_unique<NotificationPlugin>(); }

}  // namespace tessavolta::platform
