/*
 * Answers requests for the app's own scheme, from the built-in assets or, when a development
 * server is set, by forwarding them to it. Built-in answers are finished at once; forwarded ones
 * are finished in a callback, with a Forward carrying the request there. Both ways pass through
 * with_policy, which sets the content security policy and a page's nonce, and end in finish, which
 * hands the response to WebKit.
 */
#include "platform/web/app_scheme.h"

#include <webkit2/webkit2.h>

#include "platform/access/random_token.h"
#include "platform/web/csp.h"

namespace tessavolta::platform {
namespace {

// Goes on behind the inserted text, so a replacement that contains the searched text can't loop
// for ever. The searched text must not be empty.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
}

void finish(WebKitURISchemeRequest* request, const AppScheme::Response& r) {
  // Copies the body, so the response may outlive r.
  GBytes* bytes = g_bytes_new(r.body.data(), r.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(r.body.size()));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(r.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, r.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // With custom headers set, the type must be among them too, or fetch()
  // reports none.
  soup_message_headers_append(headers, "Content-Type", r.content_type.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", r.csp.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// One request on its way through the development server.
struct Forward {
  // Borrowed: the scheme must outlive the requests in flight. The request and the message are
  // owned references, dropped in on_forwarded.
  const AppScheme* scheme;
  WebKitURISchemeRequest* request;
  SoupMessage* message;
  std::string url;
};

void on_forwarded(GObject* session, GAsyncResult* result, gpointer data) {
  auto* forward = static_cast<Forward*>(data);
  GError* error = nullptr;
  GBytes* body = soup_session_send_and_read_finish(SOUP_SESSION(session), result, &error);
  AppScheme::Response r;
  // No reply at all becomes a 502 text with advice; an error status from the server counts as a
  // reply and is passed on below.
  if (!body) {
    r = forward->scheme->respond_forwarded(502, "text/plain; charset=utf-8",
                                           "The development server does not answer " + forward->url + ": " +
                                               (error ? error->message : "no reply") +
                                               "\nStart it with: cd frontend && npm run dev\n");
  } else {
    gsize size = 0;
    const auto* data_bytes = static_cast<const char*>(g_bytes_get_data(body, &size));
    const char* type =
        soup_message_headers_get_one(soup_message_get_response_headers(forward->message), "Content-Type");
    r = forward->scheme->respond_forwarded(static_cast<int>(soup_message_get_status(forward->message)),
                                           type ? type : "application/octet-stream",
                                           std::string(data_bytes ? data_bytes : "", size));
    g_bytes_unref(body);
  }
  g_clear_error(&error);
  finish(forward->request, r);
  g_object_unref(forward->message);
  g_object_unref(forward->request);
  delete forward;
}

// The request's path and query, as the development server needs them.
std::string path_and_query(WebKitURISchemeRequest* request) {
  std::string_view uri = webkit_uri_scheme_request_get_uri(request);
  std::string_view origin = kAppOrigin;
  if (!uri.starts_with(origin)) return "/";
  std::string_view rest = uri.substr(origin.size());
  // Fragments aren't sent to servers: "/a.js?v=1#top" goes out as "/a.js?v=1".
  if (auto hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
  return rest.empty() ? "/" : std::string(rest);
}

void handle_request(WebKitURISchemeRequest* request, gpointer self) {
  const auto* scheme = static_cast<const AppScheme*>(self);
  if (scheme->source().dev_server) {
    std::string url = dev_server_url(scheme->source(), path_and_query(request));
    SoupMessage* message = soup_message_new("GET", url.c_str());
    // Null means the URL could not be parsed. No callback will come then, so the request is
    // finished here.
    if (!message) {
      finish(request, scheme->respond_forwarded(400, "text/plain; charset=utf-8", "Bad request"));
      return;
    }
    // The extra reference keeps the request alive until the callback, after this function has
    // returned.
    auto* forward = new Forward{scheme, WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), message, url};
    soup_session_send_and_read_async(scheme->dev_session(), message, G_PRIORITY_DEFAULT, nullptr, on_forwarded,
                                     forward);
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  finish(request, scheme->respond(path ? path : "/"));
}

}  // namespace

// The directives are built from source_, as the parameter has been moved from by then; source_
// therefore has to be declared before directives_.
AppScheme::AppScheme(const AppContext& context, std::string local_files_origin, PageSource source)
    : context_(context),
      local_files_origin_(std::move(local_files_origin)),
      source_(std::move(source)),
      directives_(page_policy_directives(context.config.csp, source_)) {
  if (source_.dev_server) dev_session_ = soup_session_new();
}

AppScheme::~AppScheme() {
  if (dev_session_) g_object_unref(dev_session_);
}

void AppScheme::register_on(WebKitWebContext* web_context) {
  // WebKit keeps a plain pointer to this object, so it must outlive the requests made through the
  // context.
  webkit_web_context_register_uri_scheme(web_context, kAppScheme, handle_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);
}

AppScheme::Response AppScheme::respond(std::string_view url_path) const {
  const EmbeddedAsset* asset = find_asset(context_.assets, url_path);
  if (!asset) return with_policy({404, "text/plain; charset=utf-8", "", "Not found"}, false);
  // Whether the answer counts as a page depends on the path of the asset found, not on the
  // requested path.
  return with_policy({200, std::string(asset->mime), "", decompress_asset(*asset)}, asset->path.ends_with(".html"));
}

AppScheme::Response AppScheme::respond_forwarded(int status, std::string content_type, std::string body) const {
  // Tested before the type is moved away, and as a prefix, so that "text/html; charset=utf-8"
  // counts too.
  bool page = content_type.starts_with("text/html");
  return with_policy({status, std::move(content_type), "", std::move(body)}, page);
}

AppScheme::Response AppScheme::with_policy(Response r, bool page) const {
  if (page) {
    // Each page answer gets a fresh nonce; the body and the policy must carry the same one, or the
    // styles marked with it are refused.
    std::string nonce = random_hex_token(16);
    replace_all(r.body, kStyleNoncePlaceholder, nonce);
    r.csp = build_csp(directives_, local_files_origin_, nonce);
  } else {
    // Other bodies go out unchanged, under a policy built without a nonce.
    r.csp = build_csp(directives_, local_files_origin_, std::nullopt);
  }
  return r;
}

}  // namespace tessavolta::platform
