/* Stand-ins for the desktop's notification service and file manager on the
 * session bus, for end-to-end tests. Usage:
 *   tessavolta_bus_standin LOG_FILE [--notifications] [--file-manager]
 * Every call is appended to LOG_FILE as "Method<TAB>arguments" (GVariant text)
 * and a line "ready" is written once the names are owned. */

#include <gio/gio.h>
#include <stdio.h>
#include <string.h>

/* GDBus checks incoming arguments against these signatures before on_call runs, and on_call's
   replies must match the "out" types here. */
static const char* notifications_xml =
    "<node><interface name='org.freedesktop.Notifications'>"
    "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
    "<arg type='u' direction='out'/></method>"
    "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
    "<method name='CloseNotification'><arg type='u' direction='in'/></method>"
    "<method name='GetServerInformation'><arg type='s' direction='out'/><arg type='s' direction='out'/>"
    "<arg type='s' direction='out'/><arg type='s' direction='out'/></method>"
    "</interface></node>";

static const char* file_manager_xml =
    "<node><interface name='org.freedesktop.FileManager1'>"
    "<method name='ShowItems'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>"
    "<method name='ShowFolders'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>"
    "<method name='ShowItemProperties'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>"
    "</interface></node>";

/* Set once in main before the bus is touched, because log_line reads it from the callbacks. */
static const char* log_path;
static int names_wanted;
static int names_owned;

static void log_line(const char* method, GVariant* parameters) {
  /* Opened in append mode and closed again for each line, so a test reading the log meanwhile sees
     whole entries without waiting for this process to exit. */
  FILE* log = fopen(log_path, "a");
  if (!log) return;
  /* FALSE leaves out type annotations: an empty string array prints as [] and not as @as [].
     Without parameters the text is empty, so the ready line is "ready" followed by a tab. */
  gchar* text = parameters ? g_variant_print(parameters, FALSE) : g_strdup("");
  fprintf(log, "%s\t%s\n", method, text);
  g_free(text);
  fclose(log);
}

static void on_call(GDBusConnection* connection, const gchar* sender, const gchar* object_path,
                    const gchar* interface_name, const gchar* method_name, GVariant* parameters,
                    GDBusMethodInvocation* invocation, gpointer user_data) {
  (void)connection, (void)sender, (void)object_path, (void)interface_name, (void)user_data;
  /* Logged before the reply is sent, so a caller that has its answer can already find the call in
     the log. */
  log_line(method_name, parameters);
  if (strcmp(method_name, "Notify") == 0) {
    /* The notification id is 1 for every call, whatever id the caller asked to replace. */
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 1u));
  } else if (strcmp(method_name, "GetCapabilities") == 0) {
    const gchar* caps[] = {"body", NULL};
    /* The ^as format reads a NULL-terminated array and copies it, so the local array may go out of
       scope. */
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
  } else if (strcmp(method_name, "GetServerInformation") == 0) {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "standin", "tests", "1", "1.2"));
  } else {
    /* An empty reply, which fits the remaining methods because their descriptions have no "out"
       arguments. */
    g_dbus_method_invocation_return_value(invocation, NULL);
  }
}

static const GDBusInterfaceVTable vtable = {on_call, NULL, NULL, {0}};

static void export_object(GDBusConnection* bus, const char* xml, const char* path) {
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml, NULL);
  g_dbus_connection_register_object(bus, path, info->interfaces[0], &vtable, NULL, NULL, NULL);
  /* The registration keeps its own reference to the interface description, so the parsed node can
     be released here. */
  g_dbus_node_info_unref(info);
}

static void on_name_acquired(GDBusConnection* bus, const gchar* name, gpointer data) {
  (void)bus, (void)name, (void)data;
  /* Name callbacks arrive through the main loop, which starts after all options are read, so
     names_wanted is final by now. With both options the first name gives 1 of 2 and logs nothing;
     the second writes the ready line. */
  if (++names_owned == names_wanted) log_line("ready", NULL);
}

/* GDBus also calls this when another process already owns the name, such as a real notification
   service on the same bus. Quitting the loop, passed as data, lets main return. */
static void on_name_lost(GDBusConnection* bus, const gchar* name, gpointer data) {
  (void)bus, (void)data;
  fprintf(stderr, "lost or could not own %s\n", name);
  g_main_loop_quit(data);
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s LOG_FILE [--notifications] [--file-manager]\n", argv[0]);
    return 2;
  }
  log_path = argv[1];
  GError* error = NULL;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, &error);
  if (!bus) {
    fprintf(stderr, "no session bus: %s\n", error->message);
    return 1;
  }
  GMainLoop* loop = g_main_loop_new(NULL, FALSE);
  for (int i = 2; i < argc; ++i) {
    const char* name = NULL;
    if (strcmp(argv[i], "--notifications") == 0) {
      /* The object is exported before its name is requested, so a client that sees the name appear
         can call it at once. */
      export_object(bus, notifications_xml, "/org/freedesktop/Notifications");
      name = "org.freedesktop.Notifications";
    } else if (strcmp(argv[i], "--file-manager") == 0) {
      export_object(bus, file_manager_xml, "/org/freedesktop/FileManager1");
      name = "org.freedesktop.FileManager1";
    }
    /* Unknown options are skipped and not counted, otherwise ready would wait for a name nobody
       requests. */
    if (!name) continue;
    names_wanted++;
    g_bus_own_name_on_connection(bus, name, G_BUS_NAME_OWNER_FLAGS_NONE, on_name_acquired, on_name_lost, loop, NULL);
  }
  /* No name callback will come in this case, so ready is written directly. */
  if (names_wanted == 0) log_line("ready", NULL);
  g_main_loop_run(loop);
  return 0;
}
