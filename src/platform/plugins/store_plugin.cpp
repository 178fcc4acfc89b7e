// The key-value store plug-in: named JSON stores in the app's data folder.

#include <memory>

#include "platform/plugins/key_value_store.h"
#include "platform/plugins/plugin_classes.h"

namespace tessavolta::platform {
namespace {
using plugin_support::command;
using plugin_support::flag_arg;
using plugin_support::text_arg;

// The handlers only decode arguments and pass them on; whatever they throw, a missing name for
// instance, becomes a rejected call in command().
class StorePlugin : public Plugin {
 public:
  std::string name() const override { return "store"; }

  std::vector<PluginCommand> commands(PluginHost& host) override {
    // Each handler captures this shared pointer, so the stores live as long as the commands do and
    // all four work on the same set.
    auto stores = page_stores_in(host.data_dir());
    const RunOn w = RunOn::Worker;
    return {
        command("store:load", w,
                [stores](CommandCall& c) {
                  auto defaults = c.args.find("defaults");
                  // Absent defaults are passed on as JSON null, and an absent or null "autoSave"
                  // means true.
                  stores->load(text_arg(c.args, "name"), defaults == c.args.end() ? nlohmann::json() : *defaults,
                               flag_arg(c.args, "autoSave", true));
                  return nlohmann::json();
                }),
        command("store:get", w,
                [stores](CommandCall& c) {
                  auto value = stores->get(text_arg(c.args, "name"), text_arg(c.args, "key"));
                  // The separate flag lets the page tell a key that holds null from one with
                  // neither a stored value nor a default.
                  if (!value) return nlohmann::json{{"exists", false}, {"value", nullptr}};
                  return nlohmann::json{{"exists", true}, {"value", *value}};
                }),
        command("store:set", w,
                [stores](CommandCall& c) {
                  // A call without "value" passes JSON null to the store; it is not refused.
                  auto value = c.args.find("value");
                  stores->set(text_arg(c.args, "name"), text_arg(c.args, "key"),
                              value == c.args.end() ? nlohmann::json() : *value);
                  return nlohmann::json();
                }),
        command("store:save", w,
                [stores](CommandCall& c) {
                  // Matters for stores loaded with "autoSave" false, whose changes are not written
                  // as they are made.
                  stores->save(text_arg(c.args, "name"));
                  return nlohmann::json();
                }),
    };
  }
};

}  // namespace

std::unique_ptr<Plugin> make_store_plugin() { return std::make_unique<StorePlugin>(); }

}  // namespace tessavolta::platform
