/*
 * Serves local files over loopback HTTP from a thread with its own GLib main context. The
 * constructor starts that thread and waits until it reports a port or an error; from then on
 * requests are handled inside the thread's loop, through handle to serve. A request must pass the
 * method, token, access and regular-file checks, in that order, before the file is mapped and sent
 * whole or in part. The destructor stops the loop and joins the thread before releasing what the
 * thread uses.
 */
#include "platform/web/file_server.h"

#include <future>
#include <stdexcept>
#include <thread>

#include <libsoup/soup.h>
#include <sys/stat.h>

#include "platform/access/random_token.h"
#include "platform/web/byte_range.h"
#include "platform/web/mime.h"

namespace tessavolta::platform {

struct FileServer::Impl {
  std::shared_ptr<const AssetScope> scope;
  ReadGrantCheck granted;
  std::string app_origin;
  std::string token;
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  SoupServer* server = nullptr;
  std::thread thread;

  static void handle(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer self) {
    static_cast<Impl*>(self)->serve(msg, path);
  }

  // Put on refusals too. The page's origin differs from this server's, so without the allow header
  // its scripts could not read even the status.
  void set_common_headers(SoupServerMessage* msg) {
    SoupMessageHeaders* h = soup_server_message_get_response_headers(msg);
    soup_message_headers_replace(h, "Access-Control-Allow-Origin", app_origin.c_str());
    soup_message_headers_replace(h, "Vary", "Origin");
    soup_message_headers_replace(h, "Cache-Control", "no-store");
    soup_message_headers_replace(h, "X-Content-Type-Options", "nosniff");
    // A document served from here runs no script and loads nothing.
    soup_message_headers_replace(h, "Content-Security-Policy", "sandbox; default-src 'none'");
  }

  void refuse(SoupServerMessage* msg, guint status) {
    set_common_headers(msg);
    soup_server_message_set_status(msg, status, nullptr);
  }

  // Constant-time comparison, so the token cannot be guessed byte by byte.
  bool token_matches(std::string_view given) const {
    if (given.size() != token.size()) return false;
    unsigned char diff = 0;
    // Differing bits pile up in `diff` and the loop has no early exit; only a wrong length returns
    // sooner.
    for (std::size_t i = 0; i < token.size(); ++i) diff |= static_cast<unsigned char>(given[i] ^ token[i]);
    return diff == 0;
  }

  void serve(SoupServerMessage* msg, const char* raw_path) {
    const char* method = soup_server_message_get_method(msg);
    // The preflight a browser sends before a cross-origin request with a header such as Range. It
    // is answered without touching any file.
    if (g_strcmp0(method, "OPTIONS") == 0) {
      set_common_headers(msg);
      SoupMessageHeaders* h = soup_server_message_get_response_headers(msg);
      soup_message_headers_replace(h, "Access-Control-Allow-Methods", "GET, HEAD, OPTIONS");
      soup_message_headers_replace(h, "Access-Control-Allow-Headers", "Range");
      soup_server_message_set_status(msg, SOUP_STATUS_NO_CONTENT, nullptr);
      return;
    }
    if (g_strcmp0(method, "GET") != 0 && g_strcmp0(method, "HEAD") != 0) {
      refuse(msg, SOUP_STATUS_METHOD_NOT_ALLOWED);
      return;
    }
    // "/TOKEN/absolute/path", already decoded by the server (which answers
    // 400 to an escape it cannot decode). Decoding it again would read a "%"
    // in a file name ("100%.png", "a%20b.png") as an escape.
    std::string_view path = raw_path ? raw_path : "";
    if (!path.starts_with('/')) return refuse(msg, SOUP_STATUS_NOT_FOUND);
    path.remove_prefix(1);
    auto slash = path.find('/');
    if (slash == std::string_view::npos || !token_matches(path.substr(0, slash))) {
      return refuse(msg, SOUP_STATUS_NOT_FOUND);
    }
    // The slash stays with the rest, so "/TOKEN/home/a.png" leaves the absolute path
    // "/home/a.png".
    auto file = resolve_requested_path(path.substr(slash));
    // The scope is asked first and the user's grants only for paths outside it; with no grant
    // check set, the scope alone decides. A path refused here gets the same 404 as a missing file,
    // so the answer does not tell the two apart.
    if (file && !scope->contains(*file) && !(granted && granted(*file))) file.reset();
    struct stat st {};
    if (!file || ::stat(file->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      return refuse(msg, SOUP_STATUS_NOT_FOUND);
    }
    GError* error = nullptr;
    // An empty file is not mapped: `mapped` stays null and the answer has an empty body.
    // choose_byte_range never returns Part for size 0, so a part always has a mapping behind it.
    GMappedFile* mapped = st.st_size > 0 ? g_mapped_file_new(file->c_str(), FALSE, &error) : nullptr;
    if (st.st_size > 0 && !mapped) {
      g_clear_error(&error);
      return refuse(msg, SOUP_STATUS_NOT_FOUND);
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    SoupMessageHeaders* request_headers = soup_server_message_get_request_headers(msg);
    const char* range_header = soup_message_headers_get_one(request_headers, "Range");
    // Chosen before the header is removed below, because `range_header` points into the request's
    // headers. The answer holds only numbers, so it stays valid afterwards.
    const ByteRangeAnswer range =
        choose_byte_range(range_header ? std::optional<std::string_view>(range_header) : std::nullopt, size);
    // The server would otherwise answer the header again on its own, with one
    // copy of the file per range asked for.
    soup_message_headers_remove(request_headers, "Range");

    set_common_headers(msg);
    SoupMessageHeaders* h = soup_server_message_get_response_headers(msg);
    soup_message_headers_replace(h, "Accept-Ranges", "bytes");
    if (range.kind == ByteRangeAnswer::Kind::Unsatisfiable) {
      if (mapped) g_mapped_file_unref(mapped);
      soup_message_headers_replace(h, "Content-Range", ("bytes */" + std::to_string(size)).c_str());
      soup_server_message_set_status(msg, SOUP_STATUS_REQUESTED_RANGE_NOT_SATISFIABLE, nullptr);
      return;
    }
    soup_message_headers_set_content_type(h, std::string(mime_type_for(file->filename().string())).c_str(), nullptr);
    SoupMessageBody* body = soup_server_message_get_response_body(msg);
    if (mapped) {
      // The mapping is shared, not copied: a part costs no more than its bytes.
      GBytes* bytes = g_mapped_file_get_bytes(mapped);
      if (range.kind == ByteRangeAnswer::Kind::Part) {
        // Both ends are inclusive, hence the plus one: 800 to 999 is 200 bytes.
        GBytes* part = g_bytes_new_from_bytes(bytes, range.first, range.last - range.first + 1);
        soup_message_body_append_bytes(body, part);
        g_bytes_unref(part);
      } else {
        soup_message_body_append_bytes(body, bytes);
      }
      g_bytes_unref(bytes);
      // Only this function's references are dropped. The body holds the bytes, and they keep the
      // mapping alive until the response has been sent.
      g_mapped_file_unref(mapped);
    }
    if (range.kind == ByteRangeAnswer::Kind::Part) {
      soup_message_headers_replace(
          h, "Content-Range",
          ("bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) + "/" + std::to_string(size))
              .c_str());
      soup_server_message_set_status(msg, SOUP_STATUS_PARTIAL_CONTENT, nullptr);
    } else {
      soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
    }
  }
};

// Returns only once the server is listening, so origin() and base_url() are complete from the
// start. The same token goes to the server, which checks it, and to this object, which builds URLs
// with it.
FileServer::FileServer(std::shared_ptr<const AssetScope> scope, std::string app_origin, ReadGrantCheck granted)
    : impl_(std::make_unique<Impl>()) {
  impl_->scope = std::move(scope);
  impl_->granted = std::move(granted);
  impl_->app_origin = std::move(app_origin);
  impl_->token = token_ = random_hex_token(24);
  impl_->context = g_main_context_new();
  impl_->loop = g_main_loop_new(impl_->context, FALSE);

  std::promise<std::string> started;
  auto port = started.get_future();
  impl_->thread = std::thread([impl = impl_.get(), &started] {
    // Must come before listening: the server attaches its sockets to the thread's default context,
    // and requests are dispatched only if that is the context the loop runs.
    g_main_context_push_thread_default(impl->context);
    impl->server = soup_server_new("server-header", nullptr, nullptr);
    soup_server_add_handler(impl->server, nullptr, &Impl::handle, impl, nullptr);
    GError* error = nullptr;
    // Port 0 lets the system pick a free port, which is read back below from the server's own URI.
    if (!soup_server_listen_local(impl->server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
      std::string message = error ? error->message : "unknown error";
      g_clear_error(&error);
      // Carries the failure to the constructor, where port.get() raises it on the caller's thread.
      started.set_exception(std::make_exception_ptr(std::runtime_error("local-file server: " + message)));
      g_main_context_pop_thread_default(impl->context);
      return;
    }
    GSList* uris = soup_server_get_uris(impl->server);
    int p = uris ? g_uri_get_port(static_cast<GUri*>(uris->data)) : -1;
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    // The socket already listens here, so a connection made before the loop runs waits in the
    // queue instead of being refused.
    started.set_value(std::to_string(p));
    g_main_loop_run(impl->loop);
    soup_server_disconnect(impl->server);
    g_object_unref(impl->server);
    g_main_context_pop_thread_default(impl->context);
  });
  try {
    origin_ = "http://127.0.0.1:" + port.get();
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the cleanup is
    // repeated here. The join comes first: destroying a joinable std::thread ends the program, and
    // the thread still uses the context.
    impl_->thread.join();
    g_main_loop_unref(impl_->loop);
    g_main_context_unref(impl_->context);
    throw;
  }
}

FileServer::~FileServer() {
  // The loop is told to quit from inside itself: a quit called before the
  // server's thread enters the loop would be lost, and the join would wait
  // for ever (a server stopped right after it started).
  GSource* quit = g_idle_source_new();
  g_source_set_callback(
      quit,
      [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      impl_->loop, nullptr);
  // The context takes its own reference, so the local one can be dropped at once. As an idle
  // source it runs after ready sources of higher priority.
  g_source_attach(quit, impl_->context);
  g_source_unref(quit);
  if (impl_->thread.joinable()) impl_->thread.join();
  // Freed only after the join, since the thread uses the loop and the context until its last step.
  g_main_loop_unref(impl_->loop);
  g_main_context_unref(impl_->context);
}

}  // namespace tessavolta::platform
