/*
 * Settles where the page is loaded from and adapts URLs and policy to it. choose_page_source
 * validates the configured server and stores its origin without a trailing slash; dev_server_url
 * and page_policy_directives build on that form.
 */
#include "platform/web/page_source.h"

#include <algorithm>
#include <stdexcept>

namespace tessavolta::platform {
namespace {

bool is_loopback_http_origin(std::string_view url) {
  constexpr std::string_view kScheme = "http://";
  if (!url.starts_with(kScheme)) return false;
  std::string_view rest = url.substr(kScheme.size());
  std::string_view host;
  // Each candidate ends in the colon, so "localhost.example:80" does not match, and the rest must
  // be digits alone, which rules out a path or user name after the host.
  for (std::string_view candidate : {"127.0.0.1:", "localhost:", "[::1]:"}) {
    if (rest.starts_with(candidate)) host = candidate;
  }
  if (host.empty()) return false;
  std::string_view port = rest.substr(host.size());
  return !port.empty() && port.size() <= 5 && std::ranges::all_of(port, [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

PageSource choose_page_source(bool dev, const std::optional<std::string>& dev_url) {
  if (!dev) return {};
  if (!dev_url) throw std::runtime_error("the configuration names no development server");
  std::string origin = *dev_url;
  if (origin.ends_with('/')) origin.pop_back();
  if (!is_loopback_http_origin(origin)) {
    throw std::runtime_error("the development server is not plain HTTP on a loopback address with a port: " + *dev_url);
  }
  return {origin};
}

std::string dev_server_url(const PageSource& source, std::string_view path_and_query) {
  // A logic_error, since asking for this URL with embedded assets is a mistake in the calling
  // code, not in the configuration.
  if (!source.dev_server) throw std::logic_error("the page does not come from a development server");
  std::string url = *source.dev_server;
  if (!path_and_query.starts_with('/')) url += '/';
  url += path_and_query;
  return url;
}

nlohmann::json page_policy_directives(const nlohmann::json& configured, const PageSource& source) {
  nlohmann::json directives = configured;
  if (!source.dev_server) return directives;
  const std::string& origin = *source.dev_server;
  // Without its own list, "connect-src" falls back to "default-src": start
  // from that, so the addition widens and never narrows.
  if (!directives.contains("connect-src")) {
    directives["connect-src"] = directives.value("default-src", nlohmann::json::array());
  }
  nlohmann::json& connect = directives["connect-src"];
  connect.push_back(origin);
  connect.push_back("ws://" + origin.substr(std::string_view("http://").size()));
  return directives;
}

}  // namespace tessavolta::platform
