/*
 * Answers the web view's requests for the app's own scheme out of the embedded assets. register_on
 * hooks handle_request into the web context; for a request it asks respond for status, type,
 * policy and body, then packs them into a WebKit response. respond changes no member, so an answer
 * depends on the context, the path and, for HTML, a new nonce. WebKit gets a bare pointer to the
 * AppScheme, which itself refers to the AppContext, so both must outlive the web context's use of
 * the scheme.
 */
#include "platform/app_scheme.h"

#include <webkit2/webkit2.h>

#include "platform/csp.h"
#include "platform/random_token.h"

namespace tessavolta::platform {
namespace {

// The search resumes after the inserted text, so a `to` that contains `from` is not replaced
// again. `from` must not be empty: it would match at every position and the loop would not end.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
}

void handle_request(WebKitURISchemeRequest* request, gpointer self) {
  const auto* scheme = static_cast<const AppScheme*>(self);
  const char* path = webkit_uri_scheme_request_get_path(request);
  AppScheme::Response r = scheme->respond(path ? path : "/");

  // g_bytes_new copies the body, because WebKit may read the stream after `r` is gone.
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
  // These drop only this function's own references; the response holds the stream, and the stream
  // holds the bytes.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

AppScheme::AppScheme(const AppContext& context, std::string local_files_origin)
    : context_(context), local_files_origin_(std::move(local_files_origin)) {}

void AppScheme::register_on(WebKitWebContext* web_context) {
  webkit_web_context_register_uri_scheme(web_context, kAppScheme, handle_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);
}

AppScheme::Response AppScheme::respond(std::string_view url_path) const {
  Response r;
  const EmbeddedAsset* asset = find_asset(context_.assets, url_path);
  if (!asset) {
    r.status = 404;
    r.content_type = "text/plain; charset=utf-8";
    r.csp = build_csp(context_.config.csp, local_files_origin_, std::nullopt);
    r.body = "Not found";
    return r;
  }
  r.content_type = std::string(asset->mime);
  r.body = decompress_asset(*asset);
  // The nonce in the body and the one in the policy must be the same, or the browser blocks the
  // inline style. The path's ending decides, not the MIME type.
  if (asset->path.ends_with(".html")) {
    std::string nonce = random_hex_token(16);
    replace_all(r.body, kStyleNoncePlaceholder, nonce);
    r.csp = build_csp(context_.config.csp, local_files_origin_, nonce);
  } else {
    r.csp = build_csp(context_.config.csp, local_files_origin_, std::nullopt);
  }
  return r;
}

}  // namespace tessavolta::platform
