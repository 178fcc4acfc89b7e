// The opener plug-in: reveal files in the file manager, open web and mail
// addresses with the desktop's handlers.

#include <memory>

#include "platform/plugins/desktop_bus.h"
#include "platform/plugins/file_operations.h"
#include "platform/plugins/plugin_classes.h"

namespace tessavolta::platform {
namespace {
using plugin_support::command;
using plugin_support::text_arg;

class OpenerPlugin : public Plugin {
 public:
  std::string name() const override { return "opener"; }

  // The host outlives every call: the check refers to its grants and scope.
  std::vector<PluginCommand> commands(PluginHost& host) override {
    const AssetScope* scope = &host.asset_scope();
    // Revealing is judged as reading is: only what the page could read may
    // be shown, so the file manager opens nowhere else, and a refusal tells
    // nothing of what exists outside.
    auto ops = std::make_shared<FileOperations>(
        host.file_grants(), [scope](const std::filesystem::path& resolved) { return scope->contains(resolved); });
    const RunOn w = RunOn::Worker;
    return {
        command("opener:reveal_item_in_dir", w,
                [ops](CommandCall& c) {
                  std::vector<std::string> paths;
                  auto list = c.args.find("paths");
                  if (list != c.args.end() && list->is_array()) {
                    for (const auto& each : *list) {
                      if (!each.is_string()) throw std::runtime_error("Paths to reveal must be text");
                      paths.push_back(ops->revealable(each.get<std::string>()));
                    }
                  } else {
                    paths.push_back(ops->revealable(text_arg(c.args, "path")));
                  }
                  reveal_in_file_manager(paths);
                  return nlohmann::json();
                }),
        command("opener:open_url", w,
                [](CommandCall& c) {
                  open_url_with_desktop(text_arg(c.args, "url"));
                  return nlohmann::json();
                }),
    };
  }
};

}  // namespace

std::unique_ptr<Plugin> make_opener_plugin() { return std::make_unique<OpenerPlugin>(); }

}  // namespace tessavolta::platform
