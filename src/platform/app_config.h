#pragma once
// The application's static configuration (identity, window, page policy,
// asset scope, updater settings) and the context built from it at start-up.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/access/grants.h"
#include "platform/web/asset_table.h"

namespace tessavolta::platform {

struct WindowConfig {
  std::string label;
  std::string url;
  std::string title;
  int width = 0;
  int height = 0;
  bool resizable = true;
};

struct UpdaterConfig {
  std::vector<std::string> endpoints;
  std::string pubkey;  // Base64 of a minisign public key file
};

// The check reads a throw into the implicit special members through the json
// member, whose moves its library declares noexcept.
// NOLINTNEXTLINE(bugprone-exception-escape)
struct AppConfig {
  std::string product_name;
  std::string short_name;
  std::string version;
  std::string identifier;
  std::string description;
  std::vector<WindowConfig> windows;
  nlohmann::json csp;  // directive → list of sources
  std::vector<std::string> asset_scope_allow;
  std::vector<std::string> asset_scope_deny;
  UpdaterConfig updater;
  // The front-end's development server, used only by a start with the
  // development flag.
  std::optional<std::string> dev_url;

  // Throws std::runtime_error on a malformed or incomplete configuration.
  static AppConfig parse(std::string_view json_text);
  const WindowConfig& window(std::string_view label) const;
};

// Everything the host needs before the window opens.
struct AppContext {
  AppConfig config;
  GrantTable main_window_grants;
  std::span<const EmbeddedAsset> assets;
};

// Builds and checks the context. Throws std::runtime_error when the
// configuration, the grants or the asset table is unusable.
AppContext build_app_context(std::string_view config_json, std::string_view grants_json,
                             std::span<const EmbeddedAsset> assets);

// The context from what the build embedded.
AppContext build_embedded_app_context();

// The configuration texts the build embedded.
std::string_view embedded_config_json();
std::string_view embedded_main_window_grants_json();

}  // namespace tessavolta::platform
