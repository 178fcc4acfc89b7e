// The host's own facilities: the application's identity and the window's
// close request. A close request goes to the page as the event
// "window-close-requested"; the page either keeps the window or answers with
// "window:destroy".

#include <gtk/gtk.h>

#include "platform/plugins/build_settings.h"
#include "platform/plugins/plugin_classes.h"

namespace tessavolta::platform {
namespace {
using plugin_support::command;

class AppPlugin : public Plugin {
 public:
  std::string name() const override { return "app"; }

  std::vector<PluginCommand> commands(PluginHost&) override {
    const RunOn w = RunOn::Worker;
    return {
        command("app:version", w, [](CommandCall&) { return nlohmann::json(build_settings::kAppVersion); }),
        command("app:name", w, [](CommandCall&) { return nlohmann::json(build_settings::kAppName); }),
        command("app:identifier", w, [](CommandCall&) { return nlohmann::json(build_settings::kAppIdentifier); }),
    };
  }
};

class WindowPlugin : public Plugin {
 public:
  std::string name() const override { return "window"; }

  std::vector<PluginCommand> commands(PluginHost& host) override {
    PluginHost* h = &host;
    return {
        {"window:close", RunOn::Main,
         [h](CommandCall call) {
           h->emit("window-close-requested", nullptr);
           call.resolve(nullptr);
         }},
        {"window:destroy", RunOn::Main,
         [h](CommandCall call) {
           call.resolve(nullptr);
           // After the reply has left: the page goes away with the window.
           if (GtkWindow* window = h->main_window()) {
             g_idle_add(
                 [](gpointer data) -> gboolean {
                   gtk_widget_destroy(GTK_WIDGET(data));
                   g_object_unref(data);
                   return G_SOURCE_REMOVE;
                 },
                 g_object_ref(window));
           }
         }},
    };
  }
};

}  // namespace

std::unique_ptr<Plugin> make_app_plugin() { return std::make_unique<AppPlugin>(); }
std::unique_ptr<Plugin> make_window_plugin() { return std::make_unique<WindowPlugin>(); }

}  // namespace tessavolta::platform
