#pragma once
// The GTK file chooser and message boxes. Main thread only; each dialog is
// modal over its parent and answers through its callback when it closes.

#include <functional>
#include <string>
#include <vector>

#include "platform/plugins/dialog_responses.h"

// The library's own forward declarations, spelled as its headers spell them.
// NOLINTBEGIN(modernize-use-using,bugprone-reserved-identifier)
typedef struct _GtkWindow GtkWindow;
// NOLINTEND(modernize-use-using,bugprone-reserved-identifier)

namespace tessavolta::platform {

struct FileDialogRequest {
  bool save = false;
  bool directory = false;
  bool multiple = false;
  std::string title;
  std::string default_path;
  std::vector<FileFilterSpec> filters;
};

// `done` receives the chosen paths, none when the dialog was cancelled.
void show_file_dialog(GtkWindow* parent, const FileDialogRequest& request,
                      std::function<void(std::vector<std::string>)> done);

// kind: "info", "warning" or "error".
void show_message_box(GtkWindow* parent, const std::string& title, const std::string& text, const std::string& kind,
                      std::function<void()> done);

}  // namespace tessavolta::platform
