#pragma once
// Where the window's page comes from. A normal start serves the embedded
// assets. A start for front-end development forwards every request of the
// app's scheme to the development server named in the configuration, so the
// page keeps its origin, and with it the bridge, the grants and the policy,
// while the server rebuilds and reloads it.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tessavolta::platform {

struct PageSource {
  // The development server's origin ("http://127.0.0.1:1420"); none for the
  // embedded assets.
  std::optional<std::string> dev_server;
};

// The embedded assets unless `dev` is set; with it, the configured server,
// which must be plain HTTP on a loopback address with a port, so that the
// flag can never put a remote page in the window. Throws std::runtime_error
// when it is not.
PageSource choose_page_source(bool dev, const std::optional<std::string>& dev_url);

// The development server's URL for a request of the app's scheme, given the
// request's path and query ("/src/main.tsx?t=1").
std::string dev_server_url(const PageSource& source, std::string_view path_and_query);

// The page's policy directives for `source`: the configured ones, plus, for
// the development server, its origin and its websocket in "connect-src" (the
// reload channel and its reconnect check).
nlohmann::json page_policy_directives(const nlohmann::json& configured, const PageSource& source);

}  // namespace tessavolta::platform
