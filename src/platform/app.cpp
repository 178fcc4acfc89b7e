#include "platform/app.h"

#include <cstdio>
#include <iostream>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/access/asset_scope.h"
#include "platform/access/command_paths.h"
#include "platform/bridge.h"
#include "platform/gpu_presence.h"
#include "platform/plugins/core_plugin.h"
#include "platform/shell/startup_probe.h"
#include "platform/web/app_scheme.h"
#include "platform/web/file_server.h"
#include "platform/web/page_source.h"

namespace tessavolta::platform {

using nlohmann::json;

namespace {

ScopeFolders this_users_folders() {
  auto special = [](GUserDirectory dir) -> std::filesystem::path {
    const char* p = g_get_user_special_dir(dir);
    return p ? std::filesystem::path(p) : std::filesystem::path();
  };
  ScopeFolders f;
  f.home = g_get_home_dir();
  f.document = special(G_USER_DIRECTORY_DOCUMENTS);
  f.download = special(G_USER_DIRECTORY_DOWNLOAD);
  f.pictures = special(G_USER_DIRECTORY_PICTURES);
  f.music = special(G_USER_DIRECTORY_MUSIC);
  f.video = special(G_USER_DIRECTORY_VIDEOS);
  f.temp = g_get_tmp_dir();
  f.user = g_get_user_name();
  return f;
}

AssetScope scope_from(const AppConfig& config) {
  ScopeFolders folders = this_users_folders();
  return {expand_scope_patterns(config.asset_scope_allow, folders),
          expand_scope_patterns(config.asset_scope_deny, folders)};
}

std::string js_string(const std::string& text) { return json(text).dump(); }

}  // namespace

struct App::Impl {
  App* self = nullptr;
  std::vector<std::unique_ptr<Plugin>> plugins;
  SetupHook setup;
  std::unique_ptr<Bridge> bridge;
  std::unique_ptr<FileServer> files;
  std::unique_ptr<AppScheme> scheme;
  MenuListener menu_listener;
  MenuActions menu{[this](const std::string& id) { on_menu_item(id); }};
  std::unique_ptr<StartupProbe> probe;

  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  bool window_created = false;
  int exit_status = 0;

  // --- window and page ---

  // The web view and its page load come first, before the application
  // registers and the window exists: starting the web process and the page
  // is the longest part of start-up, and it runs while the rest is set up.
  void create_view() {
    const AppContext& ctx = self->context_;
    const WindowConfig& config = ctx.config.window("main");

    WebKitWebContext* web_context = webkit_web_context_new();
    scheme->register_on(web_context);
    if (self->options_.automation) {
      webkit_web_context_set_automation_allowed(web_context, TRUE);
      g_signal_connect(web_context, "automation-started", G_CALLBACK(on_automation_started), this);
    }

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    std::string init =
        "if (location.protocol === 'tessavolta:') { window.__TESSAVOLTA_INIT__ = Object.freeze({"
        "localFiles: " +
        js_string(files->base_url()) + ", automation: " + (self->options_.automation ? "true" : "false") + "}); }";
    WebKitUserScript* script = webkit_user_script_new(init.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    if (self->options_.automation) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);

    view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager",
                                        content, "settings", settings, "is-controlled-by-automation",
                                        self->options_.automation ? TRUE : FALSE, nullptr));
    g_object_unref(settings);
    g_object_unref(content);
    g_object_unref(web_context);
    bridge->attach(view, webkit_web_view_get_user_content_manager(view));

    mark_startup_phase(self->options_, "view-created");
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
    g_signal_connect(view, "close", G_CALLBACK(on_view_close), this);

    std::string uri = std::string(kAppOrigin) + "/" + config.url;
    webkit_web_view_load_uri(view, uri.c_str());
    mark_startup_phase(self->options_, "page-requested");
  }

  void create_window() {
    const WindowConfig& config = self->context_.config.window("main");
    window = gtk_application_window_new(self->gtk_app_);
    gtk_window_set_title(GTK_WINDOW(window), config.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), config.width, config.height);
    gtk_window_set_resizable(GTK_WINDOW(window), config.resizable);
    gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), TRUE);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete_event), this);
    g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroy), this);
    gtk_widget_show_all(window);
    mark_startup_phase(self->options_, "window-shown");
    set_window_icon(GTK_WINDOW(window));
  }

  void set_window_icon(GtkWindow* w) {
    const EmbeddedAsset* icon = find_asset(self->context_.assets, "/tessavolta-icon.png");
    if (!icon) return;
    std::string bytes = decompress_asset(*icon);
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
      if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader)) gtk_window_set_icon(w, pixbuf);
    }
    g_object_unref(loader);
  }

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    std::string_view uri = webkit_uri_request_get_uri(request);
    // The window shows the app's own page and nothing else.
    if (!uri.starts_with(std::string(kAppOrigin) + "/") && uri != "about:blank") {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    return FALSE;
  }

  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    if (event == WEBKIT_LOAD_COMMITTED) {
      impl->bridge->page_changed();
      mark_startup_phase(impl->self->options_, "page-committed");
    }
    if (event == WEBKIT_LOAD_FINISHED && impl->probe) impl->probe->page_loaded();
  }

  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
    static_cast<Impl*>(data)->bridge->page_changed();
  }

  // The driver ends its session by closing the view; a page's own
  // window.close() is a close request like any other.
  static void on_view_close(WebKitWebView*, gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    if (impl->self->options_.automation) {
      impl->self->destroy_window();
    } else {
      impl->self->request_close();
    }
  }

  static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<Impl*>(data)->self->request_close();
    return TRUE;
  }

  static void on_window_destroy(GtkWidget*, gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    impl->window = nullptr;
    impl->view = nullptr;
  }

  // --- automation (only with the explicit flag) ---

  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, impl->self->context_.config.product_name.c_str());
    // The driver reports the configured version; its numbers are read from it.
    unsigned major = 0, minor = 0, micro = 0;
    std::sscanf(impl->self->context_.config.version.c_str(), "%u.%u.%u", &major, &minor, &micro);
    webkit_application_info_set_version(info, static_cast<guint64>(major), static_cast<guint64>(minor),
                                        static_cast<guint64>(micro));
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), impl);
  }

  static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
    return static_cast<Impl*>(data)->view;
  }

  // --- menu ---

  // The app's listener hears of every item first; then the item does what a
  // standard item does, to the window as it is by then.
  void on_menu_item(const std::string& id) {
    if (menu_listener) menu_listener(*self, MenuEvent{id});
    perform_standard_item(id, StandardItemTarget{window ? GTK_WINDOW(window) : nullptr, view, self->context_.config,
                                                 [this] { self->request_close(); }});
  }

  static void on_activate(GtkApplication*, gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    if (impl->window_created) {
      if (impl->window) gtk_window_present(GTK_WINDOW(impl->window));
      return;
    }
    impl->window_created = true;
    mark_startup_phase(impl->self->options_, "loop-running");
    // The menu bar must exist before the window does: a GTK 3 application
    // window picks up the application's menu bar only when it is realized,
    // and never shows one that is set later.
    if (impl->setup) {
      if (auto error = impl->setup(*impl->self)) {
        std::cerr << "Failed to setup app: " << *error << std::endl;
        impl->exit_status = 1;
        g_application_quit(G_APPLICATION(impl->self->gtk_app_));
        return;
      }
    }
    impl->create_window();
  }
};

App::App(AppContext context, LaunchOptions options)
    : impl_(std::make_unique<Impl>()), context_(std::move(context)), options_(std::move(options)) {
  impl_->self = this;
  if (options_.startup_probe) {
    impl_->probe = std::make_unique<StartupProbe>(
        options_, [impl = impl_.get()] { return impl->view; }, [this] { destroy_window(); });
  }
}

App::~App() {
  // The file server's thread asks the grants, which go before the rest of
  // the host's state: it stops first.
  if (impl_) impl_->files.reset();
  if (gtk_app_) g_object_unref(gtk_app_);
}

int App::run() {
  // The driver and the benchmark start several instances one after another;
  // a normal start stays single-process too, so every run is independent.
  // Under automation the application registers its name on the session bus,
  // so the tests can choose menu actions through it.
  GApplicationFlags flags = options_.automation ? G_APPLICATION_DEFAULT_FLAGS : G_APPLICATION_NON_UNIQUE;
  gtk_app_ = gtk_application_new(context_.config.identifier.c_str(), flags);
  // Without a GPU, the web view draws its layers directly instead of through
  // GL emulated on the CPU. Set before GTK starts, so that neither this
  // process nor the web process sets up GL; a value the user set stays.
  if (!has_gpu_render_node()) g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", FALSE);
  // The page's script engine collects when what it allocated since its last
  // collection outgrows the heap it kept, and it counts little of what the
  // page's objects hold outside it (sound being fetched, elements replaced
  // by a render). Playing the preview then grew the web process by hundreds
  // of megabytes of garbage that no collection came for. A collection at
  // least every 128 MiB allocated keeps it near what is live. The web process
  // inherits this process's environment; a value the user set stays.
  g_setenv("JSC_gcMaxHeapSize", "134217728", FALSE);
  // The application would initialise GTK itself on start; the web view is
  // created before that.
  gtk_init(nullptr, nullptr);
  mark_startup_phase(options_, "toolkit-ready");
  impl_->create_view();
  g_signal_connect(gtk_app_, "activate", G_CALLBACK(&Impl::on_activate), impl_.get());
  char* argv[] = {const_cast<char*>(context_.config.short_name.c_str()), nullptr};
  int status = g_application_run(G_APPLICATION(gtk_app_), 1, argv);
  return impl_->exit_status != 0 ? impl_->exit_status : status;
}

void App::emit(const std::string& event, const json& payload) { impl_->bridge->emit(event, payload); }

void App::listen(const std::string& event, std::int64_t id) { impl_->bridge->listen(event, id); }

void App::unlisten(const std::string& event, std::int64_t id) { impl_->bridge->unlisten(event, id); }

std::filesystem::path App::data_dir() const {
  std::filesystem::path dir = std::filesystem::path(g_get_user_data_dir()) / context_.config.identifier;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return dir;
}

GtkWindow* App::main_window() const { return impl_->window ? GTK_WINDOW(impl_->window) : nullptr; }

void App::set_menu_listener(MenuListener listener) { impl_->menu_listener = std::move(listener); }

void App::set_menu_item_enabled(const std::string& id, bool enabled) { impl_->menu.set_enabled(id, enabled); }

void App::set_menu_item_accel(const std::string& id, const std::string& accel) { impl_->menu.set_accel(id, accel); }

void App::set_menubar(GMenu* menubar) { impl_->menu.install(gtk_app_, menubar); }

void App::request_close() {
  if (!impl_->window) return;
  if (impl_->bridge->has_listener(kCloseRequestedEvent)) {
    impl_->bridge->emit(kCloseRequestedEvent, nullptr);
  } else {
    destroy_window();
  }
}

void App::destroy_window() {
  if (impl_->window) gtk_widget_destroy(impl_->window);
}

AppBuilder& AppBuilder::plugin(std::unique_ptr<Plugin> plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

AppBuilder& AppBuilder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

AppBuilder& AppBuilder::invoke_handler(InvokeHandler handler) {
  invoke_ = std::move(handler);
  return *this;
}

std::unique_ptr<App> AppBuilder::build(AppContext context, LaunchOptions options) {
  std::unique_ptr<App> app(new App(std::move(context), std::move(options)));
  App::Impl& impl = *app->impl_;
  impl.setup = std::move(setup_);
  app->asset_scope_ = std::make_shared<const AssetScope>(scope_from(app->context_.config));
  impl.files = std::make_unique<FileServer>(app->asset_scope_, kAppOrigin,
                                            [grants = &app->file_grants_](const std::filesystem::path& resolved) {
                                              return grants->allows(resolved, GrantUse::Read);
                                            });
  impl.scheme = std::make_unique<AppScheme>(app->context_, impl.files->origin(),
                                            choose_page_source(app->options_.dev_server, app->context_.config.dev_url));
  impl.bridge = std::make_unique<Bridge>(app->context_.main_window_grants, "main", kAppOrigin, std::move(invoke_),
                                         page_path_check(*app->asset_scope_, app->file_grants_));
  // The host's own commands come first, so a plug-in's may replace them.
  impl.plugins.push_back(make_core_plugin());
  for (auto& plugin : plugins_) impl.plugins.push_back(std::move(plugin));
  for (auto& plugin : impl.plugins) {
    for (auto& command : plugin->commands(*app)) impl.bridge->add_command(std::move(command));
  }
  return app;
}

}  // namespace tessavolta::platform
