// The file-system plug-in and the plug-in that keeps its grants across runs.

#include <memory>

#include "platform/plugins/file_operations.h"
#include "platform/plugins/plugin_classes.h"

namespace tessavolta::platform {
namespace {
using plugin_support::command;
using plugin_support::flag_arg;
using plugin_support::optional_text_arg;
using plugin_support::text_arg;

// Offers the file operations as commands. All of them share one FileOperations object, which
// matters for writing: the parts of a text come in separate calls and have to meet in the same
// staged_ member.
class FsPlugin : public Plugin {
 public:
  std::string name() const override { return "fs"; }

  // The host outlives every call: the operations refer to its grants and scope.
  std::vector<PluginCommand> commands(PluginHost& host) override {
    const AssetScope* scope = &host.asset_scope();
    // Each command holds a copy of this shared pointer, so the operations live as long as any
    // command does, after this method has returned.
    auto ops = std::make_shared<FileOperations>(
        host.file_grants(), [scope](const std::filesystem::path& resolved) { return scope->contains(resolved); });
    // Disk calls can block for long, so none of these commands runs on the main thread.
    const RunOn w = RunOn::Worker;
    return {
        command("fs:read_dir", w, [ops](CommandCall& c) { return ops->read_dir(text_arg(c.args, "path")); }),
        command("fs:stat", w, [ops](CommandCall& c) { return ops->stat(text_arg(c.args, "path")); }),
        command("fs:exists", w,
                [ops](CommandCall& c) { return nlohmann::json(ops->exists(text_arg(c.args, "path"))); }),
        command("fs:copy_file", w,
                [ops](CommandCall& c) {
                  ops->copy_file(text_arg(c.args, "fromPath"), text_arg(c.args, "toPath"));
                  // A command with nothing to report still answers, with JSON null; failures
                  // travel as exceptions from the operations.
                  return nlohmann::json();
                }),
        command("fs:mkdir", w,
                [ops](CommandCall& c) {
                  ops->mkdir(text_arg(c.args, "path"), flag_arg(c.args, "recursive"));
                  return nlohmann::json();
                }),
        command("fs:remove", w,
                [ops](CommandCall& c) {
                  ops->remove(text_arg(c.args, "path"), flag_arg(c.args, "recursive"));
                  return nlohmann::json();
                }),
        command("fs:read_text_file", w,
                [ops](CommandCall& c) { return nlohmann::json(ops->read_text_file(text_arg(c.args, "path"))); }),
        command("fs:write_text_file", w,
                [ops](CommandCall& c) {
                  // The part argument is optional and tells where this text belongs in a longer
                  // one.
                  ops->write_text_file(text_arg(c.args, "path"), text_arg(c.args, "text"),
                                       text_part_named(optional_text_arg(c.args, "part")));
                  return nlohmann::json();
                }),
    };
  }
};

// Uses the call for its commands as the moment to load the saved grants.
class PersistedScopePlugin : public Plugin {
 public:
  std::string name() const override { return "persisted-scope"; }

  // No commands: it restores what earlier runs granted, and every new grant
  // is saved as it is made.
  std::vector<PluginCommand> commands(PluginHost& host) override {
    // FsPlugin's operations refer to the host's grants instead of copying them, so what is
    // restored here reaches them even if they were built earlier.
    restore_grants(host.file_grants(), host.data_dir());
    return {};
  }
};

}  // namespace

std::unique_ptr<Plugin> make_fs_plugin() { return std::make_unique<FsPlugin>(); }

std::unique_ptr<Plugin> make_persisted_scope_plugin() { return std::make_unique<PersistedScopePlugin>(); }

}  // namespace tessavolta::platform
