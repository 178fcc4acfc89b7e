// The dialogs plug-in: open, save and message dialogs. What the user picks in
// an open or save dialog becomes reachable through the file system.

#include <iostream>
#include <memory>

#include "platform/plugins/dialog_responses.h"
#include "platform/plugins/file_dialogs_gtk.h"
#include "platform/plugins/plugin_classes.h"

namespace tessavolta::platform {
namespace {
using plugin_support::flag_arg;
using plugin_support::optional_text_arg;
using plugin_support::text_arg;

// A missing or null "filters" gives an empty list, which means no filtering. Anything malformed
// throws, and run_file_dialog turns that into a rejected call before a dialog is shown.
std::vector<FileFilterSpec> filters_arg(const nlohmann::json& args) {
  std::vector<FileFilterSpec> filters;
  auto list = args.find("filters");
  if (list == args.end() || list->is_null()) return filters;
  if (!list->is_array()) throw std::runtime_error("The argument \"filters\" must be a list");
  for (const auto& entry : *list) {
    if (!entry.is_object()) throw std::runtime_error("Each filter must be an object with a name and extensions");
    FileFilterSpec spec;
    spec.name = text_arg(entry, "name");
    auto extensions = entry.find("extensions");
    if (extensions == entry.end() || !extensions->is_array()) {
      throw std::runtime_error("The filter \"" + spec.name + "\" has no list of extensions");
    }
    for (const auto& extension : *extensions) {
      if (!extension.is_string()) throw std::runtime_error("Filter extensions must be text");
      spec.extensions.push_back(extension.get<std::string>());
    }
    filters.push_back(std::move(spec));
  }
  return filters;
}

FileDialogRequest request_from(const nlohmann::json& args, bool save) {
  FileDialogRequest request;
  request.save = save;
  // A save dialog answers with a single file, so `directory` and `multiple` stay false for it.
  // Because of the short circuit, those two arguments are not even read when `save` is set.
  request.directory = !save && flag_arg(args, "directory");
  request.multiple = !save && flag_arg(args, "multiple");
  request.title = optional_text_arg(args, "title");
  request.default_path = optional_text_arg(args, "defaultPath");
  request.filters = filters_arg(args);
  return request;
}

// Brings a scripted answer into the form the real dialog delivers. Null and an empty list both
// become no paths, which answer() treats as cancelled; "/a/x" becomes a list of one.
std::vector<std::string> scripted_paths(const nlohmann::json& answer) {
  if (answer.is_null()) return {};
  if (answer.is_string()) return {answer.get<std::string>()};
  if (answer.is_array()) {
    std::vector<std::string> paths;
    for (const auto& each : answer) {
      if (!each.is_string()) throw std::runtime_error("A scripted dialog answer must be a path or a list of paths");
      paths.push_back(each.get<std::string>());
    }
    return paths;
  }
  throw std::runtime_error("A scripted dialog answer must be a path, a list of paths or null");
}

class DialogPlugin : public Plugin {
 public:
  std::string name() const override { return "dialog"; }

  std::vector<PluginCommand> commands(PluginHost& host) override {
    // The handlers keep this pointer and run later, so the host has to outlive the commands
    // returned here.
    PluginHost* h = &host;
    return {
        {"dialog:open", RunOn::Main, [h](CommandCall call) { run_file_dialog(*h, std::move(call), false); }},
        {"dialog:save", RunOn::Main, [h](CommandCall call) { run_file_dialog(*h, std::move(call), true); }},
        {"dialog:message", RunOn::Main, [h](CommandCall call) { run_message(*h, std::move(call)); }},
    };
  }

 private:
  static void run_file_dialog(PluginHost& host, CommandCall call, bool save) {
    try {
      if (!call.args.is_object()) throw std::runtime_error("The arguments must be an object");
      FileDialogRequest request = request_from(call.args, save);
      FileGrants* grants = &host.file_grants();
      // The dialog calls this after run_file_dialog has returned, so it holds its own copies of
      // the request and the call; the grants are held by pointer and must still exist by then. It
      // needs its own try block because the outer one is no longer active at that point, and an
      // exception would otherwise escape into the GTK signal handler.
      auto finish = [grants, request, call](std::vector<std::string> chosen) {
        try {
          call.resolve(answer(*grants, request, std::move(chosen)));
        } catch (const std::exception& error) {
          call.reject(error.what());
        }
      };
      // The test is whether an answer is present, not what it holds: a scripted JSON null still
      // enters this branch and answers as cancelled. Going through the same `finish` gives
      // scripted picks the same grants as real ones.
      if (auto scripted = scripted_dialog_response(host.automation(), save ? "save" : "open")) {
        finish(scripted_paths(*scripted));
        return;
      }
      show_file_dialog(host.main_window(), request, finish);
    } catch (const std::exception& error) {
      call.reject(error.what());
    }
  }

  // Grants what was chosen and shapes the answer: null when cancelled, one
  // path, or a list with `multiple`. What an open dialog picks may be read;
  // a save dialog's answer may be written; a project file, opened or saved,
  // brings its project's folders with it, which the project writes into.
  static nlohmann::json answer(FileGrants& grants, const FileDialogRequest& request, std::vector<std::string> chosen) {
    if (chosen.empty()) return nullptr;
    // The list is not empty here, so shrinking to one drops extras, which a scripted list can
    // contain, and never adds an empty path.
    if (request.save) chosen.resize(1);
    if (!request.multiple) chosen.resize(1);
    for (auto& path : chosen) {
      // The extension has to be settled before the project check and the grant, so that the
      // granted path is the one the caller receives. With the filter "slideshow.json", "/a/trip"
      // becomes "/a/trip.slideshow.json" and from there on counts as a project file.
      if (request.save) path = with_filter_extension(path, request.filters);
      const bool project = !request.directory && is_project_file(path);
      // Project comes first, so even a project file picked in an open dialog may be written,
      // unlike other opened files.
      const GrantOrigin origin =
          project ? GrantOrigin::Project : (request.save ? GrantOrigin::SavePick : GrantOrigin::OpenPick);
      grants.grant(path, request.directory, origin);
      if (project) {
        for (const auto& folder : project_folders_of(path)) grants.grant(folder, true, GrantOrigin::Project);
      }
    }
    // With `multiple` the answer is a list even for a single pick, so the caller can rely on its
    // shape.
    if (request.multiple) return chosen;
    return chosen.front();
  }

  static void run_message(PluginHost& host, CommandCall call) {
    try {
      if (!call.args.is_object()) throw std::runtime_error("The arguments must be an object");
      std::string text = text_arg(call.args, "message");
      std::string title = optional_text_arg(call.args, "title");
      std::string kind = optional_text_arg(call.args, "kind");
      // The scripted value itself is ignored; its presence is enough to skip the box. The text
      // goes to the error stream so that a test run still shows it.
      if (scripted_dialog_response(host.automation(), "message")) {
        std::cerr << "dialog message (scripted): " << text << "\n";
        call.resolve(nullptr);
        return;
      }
      // The callback keeps a copy of the call, since the reply is sent when the box closes, after
      // this method has returned. The answer is null however the user closes it.
      show_message_box(host.main_window(), title, text, kind, [call] { call.resolve(nullptr); });
    } catch (const std::exception& error) {
      call.reject(error.what());
    }
  }
};

}  // namespace

std::unique_ptr<Plugin> make_dialog_plugin() { return std::make_unique<DialogPlugin>(); }

}  // namespace tessavolta::platform
