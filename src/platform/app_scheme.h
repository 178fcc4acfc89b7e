#pragma once
// The app's own scheme: serves the embedded web assets, each response with
// the page's content security policy; the start page gets a fresh nonce for
// its one inline style every time it is served.

#include <string>
#include <string_view>

#include "platform/app_config.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace tessavolta::platform {

inline constexpr const char* kAppScheme = "tessavolta";
inline constexpr const char* kAppOrigin = "tessavolta://localhost";
// What the start page carries where its inline style's nonce belongs.
inline constexpr std::string_view kStyleNoncePlaceholder = "__TESSAVOLTA_STYLE_NONCE__";

class AppScheme {
 public:
  AppScheme(const AppContext& context, std::string local_files_origin);
  void register_on(WebKitWebContext* web_context);

  struct Response {
    int status = 200;
    std::string content_type;
    std::string csp;
    std::string body;
  };
  // What a request for `url_path` is answered with.
  Response respond(std::string_view url_path) const;

 private:
  const AppContext& context_;
  std::string local_files_origin_;
};

}  // namespace tessavolta::platform
