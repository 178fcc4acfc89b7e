/*
 * Builds the standard menu bar as a GMenu tree, puts actions behind its items and carries out the
 * standard ones. The ID ties these steps together: the menu stores "app.ID", install reads the IDs
 * back out of the tree and registers actions under them, and an activated action passes its name
 * to the chosen callback. The setters only record enabled states and shortcuts, so they have to
 * run before the install that should use them. perform_standard_item maps the same IDs to their
 * effects.
 */
#include "platform/menu.h"

#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace tessavolta::platform {
namespace {

void add(GMenu* menu, const char* label, const char* id) {
  std::string action = std::string("app.") + id;
  g_menu_append(menu, label, action.c_str());
}

// The returned pointer is borrowed: once appended, the bar holds the reference that keeps the
// submenu alive, so callers may fill it but must not unref it.
GMenu* submenu(GMenu* bar, const char* label) {
  GMenu* menu = g_menu_new();
  g_menu_append_submenu(bar, label, G_MENU_MODEL(menu));
  g_object_unref(menu);
  return menu;
}

// Walks sections and submenus alike, since GMenu stores both as links of an item. Only "app."
// actions are collected, without the prefix: "app.quit" gives "quit". An ID used by two items
// appears twice in the result.
void collect_actions(GMenuModel* model, std::vector<std::string>& out) {
  for (int i = 0; i < g_menu_model_get_n_items(model); ++i) {
    gchar* action = nullptr;
    if (g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_ACTION, "s", &action)) {
      std::string_view name = action;
      if (name.starts_with("app.")) out.emplace_back(name.substr(4));
      g_free(action);
    }
    GMenuLinkIter* links = g_menu_model_iterate_item_links(model, i);
    GMenuModel* linked = nullptr;
    while (g_menu_link_iter_get_next(links, nullptr, &linked)) {
      collect_actions(linked, out);
      // The iterator hands out a new reference for each linked model, so it is released once its
      // items are collected.
      g_object_unref(linked);
    }
    g_object_unref(links);
  }
}

}  // namespace

// The caller owns the returned reference; the inner menus stay alive through it.
GMenu* standard_menubar(std::string_view app_name) {
  GMenu* bar = g_menu_new();
  std::string name(app_name);

  GMenu* app = submenu(bar, name.c_str());
  add(app, ("About " + name).c_str(), "about");
  GMenu* quit = g_menu_new();
  add(quit, ("Quit " + name).c_str(), "quit");
  g_menu_append_section(app, nullptr, G_MENU_MODEL(quit));
  g_object_unref(quit);

  GMenu* file = submenu(bar, "File");
  add(file, "Close Window", "close-window");

  GMenu* edit = submenu(bar, "Edit");
  GMenu* history = g_menu_new();
  add(history, "Undo", "undo");
  add(history, "Redo", "redo");
  g_menu_append_section(edit, nullptr, G_MENU_MODEL(history));
  g_object_unref(history);
  GMenu* clipboard = g_menu_new();
  add(clipboard, "Cut", "cut");
  add(clipboard, "Copy", "copy");
  add(clipboard, "Paste", "paste");
  add(clipboard, "Select All", "select-all");
  g_menu_append_section(edit, nullptr, G_MENU_MODEL(clipboard));
  g_object_unref(clipboard);

  GMenu* view = submenu(bar, "View");
  add(view, "Toggle Full Screen", "fullscreen");

  GMenu* window = submenu(bar, "Window");
  add(window, "Minimize", "minimize");
  add(window, "Zoom", "zoom");
  return bar;
}

MenuActions::MenuActions(Chosen chosen) : chosen_(std::move(chosen)) {}

void MenuActions::set_enabled(const std::string& id, bool enabled) { enabled_[id] = enabled; }

void MenuActions::set_accel(const std::string& id, const std::string& accel) { accel_[id] = accel; }

void MenuActions::on_activate(GSimpleAction* action, GVariant*, void* self) {
  static_cast<MenuActions*>(self)->chosen_(g_action_get_name(G_ACTION(action)));
}

void MenuActions::install(GtkApplication* app, GMenu* menubar) {
  std::vector<std::string> ids;
  collect_actions(G_MENU_MODEL(menubar), ids);
  static const std::map<std::string, std::string> kStandardAccels = {
      {"quit", "<Primary>q"}, {"close-window", "<Primary>w"}, {"fullscreen", "F11"}};
  for (const auto& id : ids) {
    if (!actions_.contains(id)) {
      GSimpleAction* action = g_simple_action_new(id.c_str(), nullptr);
      // The object's own address becomes the signal's user data, so it has to stay alive for as
      // long as the action can fire.
      g_signal_connect(action, "activate", G_CALLBACK(&MenuActions::on_activate), this);
      g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(action));
      // The application's action map holds its own reference now, which is why the lookup below
      // still finds the action.
      g_object_unref(action);
      actions_.insert(id);
    }
    GAction* action = g_action_map_lookup_action(G_ACTION_MAP(app), id.c_str());
    auto enabled = enabled_.find(id);
    // Applied on every install, also to actions made earlier, so a changed declaration takes
    // effect with the next menu bar.
    g_simple_action_set_enabled(G_SIMPLE_ACTION(action), enabled == enabled_.end() || enabled->second);
    std::string accel;
    // A declared shortcut wins even when it is empty: set_accel("quit", "") leaves Quit with no
    // shortcut instead of falling back to Ctrl+Q.
    if (auto a = accel_.find(id); a != accel_.end()) {
      accel = a->second;
    } else if (auto s = kStandardAccels.find(id); s != kStandardAccels.end()) {
      accel = s->second;
    }
    std::string detailed = "app." + id;
    // A list holding just the terminator clears the action's shortcuts, including any set by an
    // earlier install.
    const char* accels[] = {accel.empty() ? nullptr : accel.c_str(), nullptr};
    gtk_application_set_accels_for_action(app, detailed.c_str(), accels);
  }
  gtk_application_set_menubar(app, G_MENU_MODEL(menubar));
}

void perform_standard_item(const std::string& id, const StandardItemTarget& target) {
  GtkWindow* window = target.window;
  if (id == "quit" || id == "close-window") {
    target.request_close();
  } else if (id == "about") {
    const AppConfig& c = target.about;
    GdkPixbuf* logo = window ? gtk_window_get_icon(window) : nullptr;
    gtk_show_about_dialog(window, "program-name", c.product_name.c_str(), "version", c.version.c_str(), "comments",
                          c.description.c_str(), "logo", logo, nullptr);
  } else if (target.view &&
             (id == "undo" || id == "redo" || id == "cut" || id == "copy" || id == "paste" || id == "select-all")) {
    static const std::map<std::string, const char*> kCommands = {
        {"undo", WEBKIT_EDITING_COMMAND_UNDO},   {"redo", WEBKIT_EDITING_COMMAND_REDO},
        {"cut", WEBKIT_EDITING_COMMAND_CUT},     {"copy", WEBKIT_EDITING_COMMAND_COPY},
        {"paste", WEBKIT_EDITING_COMMAND_PASTE}, {"select-all", WEBKIT_EDITING_COMMAND_SELECT_ALL}};
    // The condition above admits exactly the six keys of this table, so at() cannot throw. Without
    // a view, these IDs match no later branch and do nothing.
    webkit_web_view_execute_editing_command(target.view, kCommands.at(id));
  } else if (window && id == "fullscreen") {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    // A window that is not realized has no GdkWindow yet; it counts as not full screen, so the
    // toggle then requests full screen.
    bool full = gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN);
    full ? gtk_window_unfullscreen(window) : gtk_window_fullscreen(window);
  } else if (window && id == "minimize") {
    gtk_window_iconify(window);
  } else if (window && id == "zoom") {
    gtk_window_is_maximized(window) ? gtk_window_unmaximize(window) : gtk_window_maximize(window);
  }
}

}  // namespace tessavolta::platform
