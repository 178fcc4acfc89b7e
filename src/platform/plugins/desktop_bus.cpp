/*
 * Reaches other programs of the desktop session: notifications and file selection go through
 * blocking D-Bus calls, folders and addresses through the default application. Each D-Bus
 * operation fetches the session bus, makes its calls and lets small owning structs release the
 * results on return or exception. The queries turn a failed call into false, while the functions
 * that act throw std::runtime_error. A call can wait for its whole timeout, so running these on
 * the GTK thread would freeze the window for that long.
 */
#include "platform/plugins/desktop_bus.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include <gio/gio.h>

namespace tessavolta::platform {
namespace {

constexpr const char* kNotifications = "org.freedesktop.Notifications";
constexpr const char* kFileManager = "org.freedesktop.FileManager1";
// Applies to each call separately: a notification with a body makes two calls and can therefore
// wait about 20 seconds.
constexpr int kCallTimeoutMs = 10000;

// Frees the GError on every way out, including when text() is used to build an exception message.
struct ErrorPtr {
  GError* error = nullptr;
  ~ErrorPtr() {
    if (error) g_error_free(error);
  }
  GError** out() { return &error; }
  std::string text() const { return error ? error->message : "unknown error"; }
};

struct BusPtr {
  GDBusConnection* bus = nullptr;
  ~BusPtr() {
    if (bus) g_object_unref(bus);
  }
};

struct VariantPtr {
  GVariant* value = nullptr;
  ~VariantPtr() {
    if (value) g_variant_unref(value);
  }
};

// A failed connection gives a null bus and drops the error, so callers test the pointer before
// using it.
BusPtr session_bus() {
  BusPtr bus;
  ErrorPtr error;
  bus.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out());
  return bus;
}

// Works for bus methods that take no arguments and return a list of names. A failed call counts as
// not listed.
bool name_listed(GDBusConnection* bus, const char* method, const char* name) {
  ErrorPtr error;
  VariantPtr reply;
  reply.value = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                            "org.freedesktop.DBus", method, nullptr, G_VARIANT_TYPE("(as)"),
                                            G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, error.out());
  if (!reply.value) return false;
  GVariantIter* names = nullptr;
  g_variant_get(reply.value, "(as)", &names);
  bool found = false;
  const char* each = nullptr;
  // "&s" borrows each string from the reply, so nothing is freed per name, and the reply has to
  // outlive the loop.
  while (g_variant_iter_loop(names, "&s", &each)) {
    if (g_strcmp0(each, name) == 0) found = true;
  }
  g_variant_iter_free(names);
  return found;
}

// The second list covers services that are not running but that the bus can start on demand.
bool bus_name_reachable(GDBusConnection* bus, const char* name) {
  return name_listed(bus, "ListNames", name) || name_listed(bus, "ListActivatableNames", name);
}

// False also stands for a server that did not answer; the body then goes out unescaped, as plain
// text.
bool server_has_capability(GDBusConnection* bus, const char* capability) {
  ErrorPtr error;
  VariantPtr reply;
  reply.value = g_dbus_connection_call_sync(bus, kNotifications, "/org/freedesktop/Notifications", kNotifications,
                                            "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE,
                                            kCallTimeoutMs, nullptr, error.out());
  if (!reply.value) return false;
  GVariantIter* names = nullptr;
  g_variant_get(reply.value, "(as)", &names);
  bool found = false;
  const char* each = nullptr;
  while (g_variant_iter_loop(names, "&s", &each)) {
    if (g_strcmp0(each, capability) == 0) found = true;
  }
  g_variant_iter_free(names);
  return found;
}

void launch_default(const std::string& uri) {
  ErrorPtr error;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, error.out())) {
    throw std::runtime_error("No application could open " + uri + ": " + error.text());
  }
}

std::string file_uri(const std::string& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (!uri) throw std::runtime_error("Not an absolute path: " + path);
  std::string text = uri;
  g_free(uri);
  return text;
}

}  // namespace

// Asks only about the name on the bus; no notification is shown.
bool notification_service_available() {
  BusPtr bus = session_bus();
  return bus.bus && bus_name_reachable(bus.bus, kNotifications);
}

void send_desktop_notification(const std::string& app_name, const std::string& desktop_entry, const std::string& title,
                               const std::string& body) {
  BusPtr bus = session_bus();
  if (!bus.bus) throw std::runtime_error("Notifications are unavailable: no session bus");
  // Servers that understand markup would read "<" or "&" in the text as tags.
  std::string shown_body = body;
  // The extra round trip is made only when there is a body to escape; the title is passed on as it
  // is.
  if (!body.empty() && server_has_capability(bus.bus, "body-markup")) {
    gchar* escaped = g_markup_escape_text(body.c_str(), -1);
    shown_body = escaped;
    g_free(escaped);
  }
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(desktop_entry.c_str()));
  const gchar* no_actions[] = {nullptr};
  // The zero asks for a new notification instead of replacing one, the empty string names no icon,
  // and -1 leaves the display time to the server. g_variant_new consumes the hints builder, and
  // the call takes over the floating args, so neither is freed here.
  GVariant* args = g_variant_new("(susss^asa{sv}i)", app_name.c_str(), 0u, "", title.c_str(), shown_body.c_str(),
                                 no_actions, &hints, -1);
  ErrorPtr error;
  VariantPtr reply;
  reply.value = g_dbus_connection_call_sync(bus.bus, kNotifications, "/org/freedesktop/Notifications", kNotifications,
                                            "Notify", args, G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
                                            kCallTimeoutMs, nullptr, error.out());
  if (!reply.value) throw std::runtime_error("The notification could not be sent: " + error.text());
}

void reveal_in_file_manager(const std::vector<std::string>& paths) {
  if (paths.empty()) throw std::runtime_error("Nothing to reveal");
  std::vector<std::string> uris;
  for (const auto& path : paths) {
    std::error_code missing;
    // symlink_status looks at the link itself, so a link whose target is gone can still be
    // revealed. All paths are checked before anything opens; one missing path fails the whole
    // request.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, missing))) {
      throw std::runtime_error("Cannot reveal " + path + ": it does not exist");
    }
    uris.push_back(file_uri(path));
  }
  BusPtr bus = session_bus();
  if (bus.bus) {
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
    for (const auto& uri : uris) g_variant_builder_add(&list, "s", uri.c_str());
    ErrorPtr error;
    VariantPtr reply;
    reply.value = g_dbus_connection_call_sync(bus.bus, kFileManager, "/org/freedesktop/FileManager1", kFileManager,
                                              "ShowItems", g_variant_new("(ass)", &list, ""), nullptr,
                                              G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, error.out());
    // Any reply counts as success. A missing service, an error or a timeout leaves it null and
    // leads to the fallback below.
    if (reply.value) return;
  }
  // No file manager that selects items: open the folder of the first one.
  const std::string folder = std::filesystem::path(paths.front()).parent_path().string();
  try {
    launch_default(file_uri(folder));
  } catch (const std::exception&) {
    // The bus's and the launcher's own words name services and interfaces
    // the user never heard of; what helps is where to look instead.
    throw std::runtime_error(no_file_manager_message(folder));
  }
}

std::string no_file_manager_message(const std::string& folder) {
  return "No file manager answered. The file is in the folder " + folder + ".";
}

bool url_may_be_opened(const std::string& url) {
  for (const char* prefix : {"mailto:", "tel:", "http://", "https://"}) {
    if (url.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

// The check comes before the launch because launch_default accepts any scheme, including the file
// URIs used for folders.
void open_url_with_desktop(const std::string& url) {
  if (!url_may_be_opened(url)) {
    throw std::runtime_error("Not allowed to open " + url + ": only mailto:, tel:, http:// and https:// addresses");
  }
  launch_default(url);
}

}  // namespace tessavolta::platform
