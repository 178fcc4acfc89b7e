// The file-system plug-in and the plug-in that keeps its grants across runs.

#include <memory>

#include "platform/plugins/asset_scope.h"
#include "platform/plugins/file_operations.h"
#include "platform/plugins/plugin_classes.h"

namespace tessavolta::platform {
namespace {
using plugin_support::command;
using plugin_support::flag_arg;
using plugin_support::text_arg;

class FsPlugin : public Plugin {
 public:
  explicit FsPlugin(std::shared_ptr<plugin_support::SharedGrants> grants) : grants_(std::move(grants)) {}
  std::string name() const override { return "fs"; }

  std::vector<PluginCommand> commands(PluginHost&) override {
    auto ops = std::make_shared<FileOperations>(grants_->grants, [](const std::filesystem::path& resolved) {
      return asset_scope_allows(asset_scope_roots(), resolved);
    });
    auto keep = grants_;  // the operations refer to the grants
    const RunOn w = RunOn::Worker;
    return {
        command("fs:read_dir", w, [ops, keep](CommandCall& c) { return ops->read_dir(text_arg(c.args, "path")); }),
        command("fs:stat", w, [ops, keep](CommandCall& c) { return ops->stat(text_arg(c.args, "path")); }),
        command("fs:exists", w,
                [ops, keep](CommandCall& c) { return nlohmann::json(ops->exists(text_arg(c.args, "path"))); }),
        command("fs:copy_file", w,
                [ops, keep](CommandCall& c) {
                  ops->copy_file(text_arg(c.args, "fromPath"), text_arg(c.args, "toPath"));
                  return nlohmann::json();
                }),
        command("fs:mkdir", w,
                [ops, keep](CommandCall& c) {
                  ops->mkdir(text_arg(c.args, "path"), flag_arg(c.args, "recursive"));
                  return nlohmann::json();
                }),
        command("fs:remove", w,
                [ops, keep](CommandCall& c) {
                  ops->remove(text_arg(c.args, "path"), flag_arg(c.args, "recursive"));
                  return nlohmann::json();
                }),
        command("fs:read_text_file", w,
                [ops, keep](CommandCall& c) { return nlohmann::json(ops->read_text_file(text_arg(c.args, "path"))); }),
        command("fs:write_text_file", w,
                [ops, keep](CommandCall& c) {
                  ops->write_text_file(text_arg(c.args, "path"), text_arg(c.args, "text"));
                  return nlohmann::json();
                }),
    };
  }

 private:
  std::shared_ptr<plugin_support::SharedGrants> grants_;
};

class PersistedScopePlugin : public Plugin {
 public:
  explicit PersistedScopePlugin(std::shared_ptr<plugin_support::SharedGrants> grants) : grants_(std::move(grants)) {}
  std::string name() const override { return "persisted-scope"; }

  // No commands: it restores what earlier runs granted, and every new grant
  // is saved as it is made.
  std::vector<PluginCommand> commands(PluginHost& host) override {
    grants_->grants.attach_file(host.data_dir() / "file-access-grants.json");
    return {};
  }

 private:
  std::shared_ptr<plugin_support::SharedGrants> grants_;
};

}  // namespace

std::unique_ptr<Plugin> make_fs_plugin(std::shared_ptr<plugin_support::SharedGrants> grants) {
  return std::make_unique<FsPlugin>(std::move(grants));
}

std::unique_ptr<Plugin> make_persisted_scope_plugin(std::shared_ptr<plugin_support::SharedGrants> grants) {
  return std::make_unique<PersistedScopePlugin>(std::move(grants));
}

}  // namespace tessavolta::platform
