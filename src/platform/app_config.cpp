/*
 * Turns the configuration text into an AppConfig and joins it with the grant table and the
 * embedded assets into the AppContext the host starts from. The small readers at the top throw
 * with the key's name when a member is missing or of the wrong type, so a caller of parse gets a
 * complete configuration or none. build_app_context then checks the inputs against one another:
 * the main window needs a configuration entry, a grant and a start page. The context only views
 * the asset table, which must outlive it.
 */
#include "platform/app_config.h"

#include <stdexcept>

namespace tessavolta::platform {
namespace {

using nlohmann::json;

// The result refers into `object` and is no copy, so the document must outlive it.
const json& member(const json& object, const char* key) {
  if (!object.is_object() || !object.contains(key)) {
    throw std::runtime_error(std::string("configuration lacks \"") + key + "\"");
  }
  return object.at(key);
}

std::string text(const json& object, const char* key) {
  const json& value = member(object, key);
  if (!value.is_string()) throw std::runtime_error(std::string("configuration \"") + key + "\" is not text");
  return value.get<std::string>();
}

std::vector<std::string> texts(const json& object, const char* key) {
  const json& value = member(object, key);
  if (!value.is_array()) throw std::runtime_error(std::string("configuration \"") + key + "\" is not a list");
  std::vector<std::string> out;
  for (const auto& item : value) {
    if (!item.is_string()) throw std::runtime_error(std::string("configuration \"") + key + "\" holds a non-string");
    out.push_back(item.get<std::string>());
  }
  return out;
}

// Accepts 1 to 100000: 0, 100001 and 800.0 (a float to the parser) throw. The range is checked as
// long long, so narrowing to int keeps the value.
int positive(const json& object, const char* key) {
  const json& value = member(object, key);
  if (!value.is_number_integer() || value.get<long long>() <= 0 || value.get<long long>() > 100000) {
    throw std::runtime_error(std::string("configuration \"") + key + "\" is not a positive size");
  }
  return value.get<int>();
}

// A dot counts only after at least one digit, and digits must follow the last one: "1.2.3" passes,
// while "1.2", "1..2" and "1.2.3-rc" fail.
bool is_semver(std::string_view v) {
  int parts = 0;
  std::size_t digits = 0;
  for (char c : v) {
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.' && digits > 0) {
      ++parts;
      digits = 0;
    } else {
      return false;
    }
  }
  return parts == 2 && digits > 0;
}

}  // namespace

AppConfig AppConfig::parse(std::string_view json_text) {
  // With exceptions off, bad syntax yields a discarded value, which the next line turns into a
  // std::runtime_error.
  json doc = json::parse(json_text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) throw std::runtime_error("configuration is not a JSON object");
  AppConfig c;
  c.product_name = text(doc, "productName");
  c.short_name = text(doc, "shortName");
  c.version = text(doc, "version");
  if (!is_semver(c.version)) throw std::runtime_error("configuration version is not MAJOR.MINOR.PATCH");
  c.identifier = text(doc, "identifier");
  c.description = text(doc, "description");
  for (const auto& w : member(doc, "windows")) {
    WindowConfig window;
    window.label = text(w, "label");
    window.url = text(w, "url");
    window.title = text(w, "title");
    window.width = positive(w, "width");
    window.height = positive(w, "height");
    if (w.contains("resizable")) window.resizable = w.at("resizable").get<bool>();
    c.windows.push_back(std::move(window));
  }
  const json& security = member(doc, "security");
  c.csp = member(security, "csp");
  if (!c.csp.is_object()) throw std::runtime_error("configuration csp is not a table of directives");
  const json& scope = member(security, "assetScope");
  c.asset_scope_allow = texts(scope, "allow");
  c.asset_scope_deny = texts(scope, "deny");
  const json& updater = member(member(doc, "plugins"), "updater");
  c.updater.endpoints = texts(updater, "endpoints");
  c.updater.pubkey = text(updater, "pubkey");
  for (const auto& endpoint : c.updater.endpoints) {
    if (!endpoint.starts_with("https://")) throw std::runtime_error("update endpoint is not HTTPS: " + endpoint);
  }
  if (doc.contains("build") && doc.at("build").contains("devUrl")) c.dev_url = text(doc.at("build"), "devUrl");
  return c;
}

// The first entry with the label wins. The reference points into `windows` and holds only while
// that list is unchanged.
const WindowConfig& AppConfig::window(std::string_view label) const {
  for (const auto& w : windows) {
    if (w.label == label) return w;
  }
  throw std::runtime_error("configuration has no window \"" + std::string(label) + "\"");
}

AppContext build_app_context(std::string_view config_json, std::string_view grants_json,
                             std::span<const EmbeddedAsset> assets) {
  AppContext context{AppConfig::parse(config_json), {}, assets};
  json grants = json::parse(grants_json, nullptr, false);
  if (grants.is_discarded()) throw std::runtime_error("grant table is not JSON");
  context.main_window_grants = GrantTable::parse(grants);
  const WindowConfig& main = context.config.window("main");
  if (!context.main_window_grants.allows("main", "app:version")) {
    throw std::runtime_error("grant table does not cover the main window");
  }
  // Assets are looked up with a leading slash: "index.html" is sought as "/index.html".
  const EmbeddedAsset* page = find_asset(assets, "/" + main.url);
  if (!page) throw std::runtime_error("embedded assets lack the start page " + main.url);
  // The unpacked page is discarded; should unpacking throw, start-up ends here and not at the
  // page's first request.
  decompress_asset(*page);
  return context;
}

}  // namespace tessavolta::platform
