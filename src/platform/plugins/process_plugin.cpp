// The process plug-in: exit and restart.

#include <unistd.h>

#include <cstdio>

#include <glib.h>

#include "platform/plugins/plugin_classes.h"
#include "platform/plugins/relaunch.h"

namespace tessavolta::platform {
namespace {

class ProcessPlugin : public Plugin {
 public:
  std::string name() const override { return "process"; }

  std::vector<PluginCommand> commands(PluginHost&) override {
    return {
        {"process:exit", RunOn::Main,
         [](CommandCall call) {
           int code = 0;
           auto value = call.args.is_object() ? call.args.find("code") : call.args.end();
           if (call.args.is_object() && value != call.args.end() && value->is_number_integer())
             code = value->get<int>();
           call.resolve(nullptr);
           // Leave once the reply is on its way. Stores and grants are written
           // as they change, so nothing is pending here.
           g_idle_add(
               [](gpointer data) -> gboolean {
                 std::fflush(nullptr);
                 ::_exit(GPOINTER_TO_INT(data));
               },
               GINT_TO_POINTER(code));
         }},
        {"process:restart", RunOn::Main,
         [](CommandCall call) {
           // Only answers when the new run could not be started.
           std::string error = relaunch_self();
           call.reject("The app could not restart: " + error);
         }},
    };
  }
};

}  // namespace

std::unique_ptr<Plugin> make_process_plugin() { return std::make_unique<ProcessPlugin>(); }

}  // namespace tessavolta::platform
