#pragma once
// The content security policy sent with every response of the app's scheme.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tessavolta::platform {

// The placeholder the configuration uses for the local-file origin.
inline constexpr std::string_view kLocalFilesPlaceholder = "{local-files}";

// The policy text from the configured directives (an object of source lists).
// `local_files_origin` replaces the placeholder. With a nonce, the page's
// inline style is allowed through "style-src" (derived from "default-src"
// when the configuration has none). Throws std::runtime_error on a malformed
// directive table.
std::string build_csp(const nlohmann::json& directives, std::string_view local_files_origin,
                      const std::optional<std::string>& style_nonce);

}  // namespace tessavolta::platform
