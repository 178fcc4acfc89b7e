/*
 * Offers the application's identity, the page's event listeners and the main window as commands of
 * a plug-in. The commands method builds a table of names, threads and handlers; the handlers check
 * their arguments, call the host and then resolve or reject the call. Those that touch the window
 * or the listener table ask for the main thread, while constants and emitting run on a worker.
 * Handlers keep a reference to the host, so it has to outlive the table.
 */
#include "platform/plugins/core_plugin.h"

#include <cstdint>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace tessavolta::platform {
namespace {

using nlohmann::json;

// A missing key and a value of the wrong type both give the shared null, so callers need a single
// is_null check. Otherwise the result refers into call.args and is valid only as long as the call
// is.
const json& string_arg(const CommandCall& call, const char* key) {
  static const json kNull;
  if (!call.args.contains(key) || !call.args.at(key).is_string()) return kNull;
  return call.args.at(key);
}

// Reports the WebKitGTK library loaded at run time, not the headers built against; 2, 44 and 1
// give "2.44.1".
std::string web_view_version() {
  return std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) + "." +
         std::to_string(webkit_get_micro_version());
}

// A listener change names its event and the page's id of the listener.
bool has_listener_args(const CommandCall& call) {
  // The id has to be a JSON integer, because the handlers read it as a 64-bit integer: 7 passes,
  // while 7.5 and "7" are refused.
  return !string_arg(call, "event").is_null() && call.args.contains("id") && call.args.at("id").is_number_integer();
}

class CorePlugin final : public Plugin {
 public:
  std::string name() const override { return "core"; }

  std::vector<PluginCommand> commands(PluginHost& host) override {
    const AppConfig& c = host.config();
    // The value is copied into the handler when the table is built, so answering on a worker
    // thread touches neither the host nor its configuration.
    auto constant = [](json value) { return [value](CommandCall call) { call.resolve(value); }; };
    std::vector<PluginCommand> out;
    out.push_back({"app:version", RunOn::Worker, constant(c.version)});
    out.push_back({"app:name", RunOn::Worker, constant(c.product_name)});
    out.push_back({"app:identifier", RunOn::Worker, constant(c.identifier)});
    out.push_back({"app:platform_version", RunOn::Worker, constant(web_view_version())});
    out.push_back({"app:supports_multiple_windows", RunOn::Worker, constant(false)});

    out.push_back({"event:listen", RunOn::Main, [&host](CommandCall call) {
                     if (!has_listener_args(call)) {
                       return call.reject("event:listen needs an event name and a listener id");
                     }
                     host.listen(call.args.at("event").get<std::string>(), call.args.at("id").get<std::int64_t>());
                     call.resolve(nullptr);
                   }});
    out.push_back({"event:unlisten", RunOn::Main, [&host](CommandCall call) {
                     if (!has_listener_args(call)) {
                       return call.reject("event:unlisten needs an event name and a listener id");
                     }
                     host.unlisten(call.args.at("event").get<std::string>(), call.args.at("id").get<std::int64_t>());
                     call.resolve(nullptr);
                   }});
    auto emit = [&host](CommandCall call) {
      const json& event = string_arg(call, "event");
      if (event.is_null()) return call.reject(call.name + " needs an event name");
      // Without a target the event goes out as usual. A target such as "settings" is answered as a
      // success without emitting, so the page sees no error.
      if (call.args.contains("target") && call.args.at("target") != "main") {
        return call.resolve(nullptr);  // no other window exists
      }
      host.emit(event.get<std::string>(), call.args.value("payload", json(nullptr)));
      call.resolve(nullptr);
    };
    // Both names share one handler; the rejection text uses call.name, so it still names the
    // command that was called.
    out.push_back({"event:emit", RunOn::Worker, emit});
    out.push_back({"event:emit_to", RunOn::Worker, emit});

    out.push_back({"window:close", RunOn::Main, [&host](CommandCall call) {
                     host.request_close();
                     call.resolve(nullptr);
                   }});
    out.push_back({"window:destroy", RunOn::Main, [&host](CommandCall call) {
                     // Replies go through the main queue, whose source has default priority.
                     // g_idle_add uses the lower idle priority, so a reply already queued is
                     // delivered before the window is destroyed.
                     call.resolve(nullptr);
                     // Let the reply reach the page before the page goes.
                     g_idle_add(
                         [](gpointer h) -> gboolean {
                           static_cast<PluginHost*>(h)->destroy_window();
                           return G_SOURCE_REMOVE;
                         },
                         &host);
                   }});
    out.push_back({"window:title", RunOn::Main, [&host](CommandCall call) {
                     GtkWindow* window = host.main_window();
                     call.resolve(window ? json(gtk_window_get_title(window)) : json(nullptr));
                   }});
    return out;
  }
};

}  // namespace

std::unique_ptr<Plugin> make_core_plugin() { return std::make_unique<CorePlugin>(); }

}  // namespace tessavolta::platform
