#pragma once
// The app's own scheme: serves the page's assets, each response with the
// page's content security policy; the start page gets a fresh nonce for its
// inline style every time it is served. The assets are the embedded ones or,
// for front-end development, whatever the development server answers.

#include <string>
#include <string_view>

#include "platform/app_config.h"
#include "platform/web/page_source.h"

// The library's own forward declarations, spelled as its headers spell them.
// NOLINTBEGIN(modernize-use-using,bugprone-reserved-identifier)
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _SoupSession SoupSession;
// NOLINTEND(modernize-use-using,bugprone-reserved-identifier)

namespace tessavolta::platform {

inline constexpr const char* kAppScheme = "tessavolta";
inline constexpr const char* kAppOrigin = "tessavolta://localhost";
// What the start page carries where its inline style's nonce belongs (the
// development server puts it on every tag it injects, too).
inline constexpr std::string_view kStyleNoncePlaceholder = "__TESSAVOLTA_STYLE_NONCE__";

class AppScheme {
 public:
  AppScheme(const AppContext& context, std::string local_files_origin, PageSource source);
  ~AppScheme();
  AppScheme(const AppScheme&) = delete;
  AppScheme& operator=(const AppScheme&) = delete;

  void register_on(WebKitWebContext* web_context);

  struct Response {
    int status = 200;
    std::string content_type;
    std::string csp;
    std::string body;
  };
  // What a request for `url_path` is answered with, from the embedded assets.
  Response respond(std::string_view url_path) const;
  // The answer made of what the development server sent.
  Response respond_forwarded(int status, std::string content_type, std::string body) const;

  const PageSource& source() const { return source_; }
  SoupSession* dev_session() const { return dev_session_; }

 private:
  // Adds the policy; a page gets a fresh nonce in place of the placeholder.
  Response with_policy(Response r, bool page) const;

  const AppContext& context_;
  std::string local_files_origin_;
  PageSource source_;
  nlohmann::json directives_;
  SoupSession* dev_session_ = nullptr;
};

}  // namespace tessavolta::platform
