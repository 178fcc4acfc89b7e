/*
 * Builds GTK file choosers and message boxes, shows them without waiting, and reports the outcome
 * through a callback. Each show function moves its callback to the heap and passes it to the
 * "response" handler as signal data. The handler takes ownership, destroys the dialog, then runs
 * the callback, so state must not be freed anywhere else.
 */
#include "platform/plugins/file_dialogs_gtk.h"

#include <filesystem>
#include <memory>

#include <gtk/gtk.h>

namespace tessavolta::platform {
namespace {

struct FileDialogState {
  std::function<void(std::vector<std::string>)> done;
};

struct FilterState {
  std::vector<std::string> extensions;
};

// GTK fills in the display name because the filter is registered with
// GTK_FILE_FILTER_DISPLAY_NAME. An entry without a name does not match.
gboolean filter_matches(const GtkFileFilterInfo* info, gpointer data) {
  auto* state = static_cast<FilterState*>(data);
  const char* name = info->display_name ? info->display_name : info->filename;
  return name && name_has_extension(name, state->extensions);
}

void on_file_dialog_response(GtkDialog* dialog, gint response, gpointer data) {
  // Takes back ownership first, so the state is freed on leaving the function even if the callback
  // throws.
  std::unique_ptr<FileDialogState> state(static_cast<FileDialogState*>(data));
  std::vector<std::string> chosen;
  // Any other response, such as Cancel or closing the window, leaves the list empty, which callers
  // read as cancelled.
  if (response == GTK_RESPONSE_ACCEPT) {
    // GTK hands over both the list and its strings. Each name is copied before it is freed, and
    // the list nodes are released separately.
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* each = files; each; each = each->next) {
      chosen.emplace_back(static_cast<char*>(each->data));
      g_free(each->data);
    }
    g_slist_free(files);
  }
  // The dialog goes before the callback runs, so its modal hold on the parent has ended if the
  // callback opens another dialog.
  gtk_widget_destroy(GTK_WIDGET(dialog));
  state->done(std::move(chosen));
}

// The response code is ignored: pressing OK and closing the window both count as done.
void on_message_response(GtkDialog* dialog, gint, gpointer data) {
  std::unique_ptr<std::function<void()>> done(static_cast<std::function<void()>*>(data));
  gtk_widget_destroy(GTK_WIDGET(dialog));
  (*done)();
}

}  // namespace

void show_file_dialog(GtkWindow* parent, const FileDialogRequest& request,
                      std::function<void(std::vector<std::string>)> done) {
  GtkFileChooserAction action = request.save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                : request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                    : GTK_FILE_CHOOSER_ACTION_OPEN;
  std::string title = request.title;
  if (title.empty()) title = request.save ? "Save" : request.directory ? "Choose a Folder" : "Open";
  const char* accept = request.save ? "_Save" : request.directory ? "_Select" : "_Open";
  GtkWidget* dialog = gtk_file_chooser_dialog_new(title.c_str(), parent, action, "_Cancel", GTK_RESPONSE_CANCEL, accept,
                                                  GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_select_multiple(chooser, request.multiple && !request.save);
  if (request.save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);

  if (!request.directory) {
    for (const auto& spec : request.filters) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, spec.name.c_str());
      // The filter is consulted long after this function returns, so its extensions live on the
      // heap. The destroy function passed along with them deletes them when GTK drops the filter.
      auto* state = new FilterState{spec.extensions};
      gtk_file_filter_add_custom(filter, GTK_FILE_FILTER_DISPLAY_NAME, filter_matches, state,
                                 [](gpointer data) { delete static_cast<FilterState*>(data); });
      gtk_file_chooser_add_filter(chooser, filter);
    }
  }

  if (!request.default_path.empty()) {
    std::filesystem::path path(request.default_path);
    std::error_code error;
    // The error_code overload keeps a missing or unreadable path from throwing; it merely counts
    // as no directory. A save with "/a/b/new.json" that does not exist yet then opens "/a/b" with
    // "new.json" filled in.
    if (path.is_absolute() && std::filesystem::is_directory(path, error)) {
      gtk_file_chooser_set_current_folder(chooser, path.c_str());
    } else if (path.is_absolute()) {
      gtk_file_chooser_set_current_folder(chooser, path.parent_path().c_str());
      if (request.save) gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
    } else if (request.save) {
      // A relative default is not resolved against any folder. It serves as the proposed name when
      // saving and is ignored when opening.
      gtk_file_chooser_set_current_name(chooser, request.default_path.c_str());
    }
  }

  g_signal_connect(dialog, "response", G_CALLBACK(on_file_dialog_response), new FileDialogState{std::move(done)});
  gtk_widget_show(dialog);
}

void show_message_box(GtkWindow* parent, const std::string& title, const std::string& text, const std::string& kind,
                      std::function<void()> done) {
  // An unknown or empty kind shows as information.
  GtkMessageType type = kind == "error"     ? GTK_MESSAGE_ERROR
                        : kind == "warning" ? GTK_MESSAGE_WARNING
                                            : GTK_MESSAGE_INFO;
  // The text is passed as an argument to "%s", so a percent sign in it is shown literally and not
  // read as a format.
  GtkWidget* dialog =
      gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                             type, GTK_BUTTONS_OK, "%s", text.c_str());
  if (!title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), new std::function<void()>(std::move(done)));
  gtk_widget_show(dialog);
}

}  // namespace tessavolta::platform
