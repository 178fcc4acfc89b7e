/*
 * Reads a grant table from JSON and answers whether a window may call a command. GrantTable::parse
 * checks the document's shape while it fills a local table, so on a failure it throws and the
 * caller gets no half-filled table; allows then looks both names up by exact match.
 */
#include "platform/access/grants.h"

#include <stdexcept>

namespace tessavolta::platform {
namespace {

std::vector<std::string> string_list(const nlohmann::json& doc, const char* key, bool required) {
  // Only a missing key is excused for an optional list. A key that is present with another type,
  // null included, still throws below.
  if (!doc.contains(key)) {
    if (required) throw std::runtime_error(std::string("grant table lacks \"") + key + "\"");
    return {};
  }
  const auto& value = doc.at(key);
  if (!value.is_array()) throw std::runtime_error(std::string("grant table \"") + key + "\" is not a list");
  std::vector<std::string> out;
  for (const auto& item : value) {
    if (!item.is_string()) throw std::runtime_error(std::string("grant table \"") + key + "\" holds a non-string");
    out.push_back(item.get<std::string>());
  }
  return out;
}

}  // namespace

GrantTable GrantTable::parse(const nlohmann::json& doc) {
  if (!doc.is_object()) throw std::runtime_error("grant table is not an object");
  GrantTable table;
  if (!doc.contains("identifier") || !doc.at("identifier").is_string()) {
    throw std::runtime_error("grant table lacks an identifier");
  }
  table.identifier_ = doc.at("identifier").get<std::string>();
  for (auto& w : string_list(doc, "windows", true)) table.windows_.insert(std::move(w));
  for (auto& c : string_list(doc, "allow", true)) {
    if (c.find(':') == std::string::npos) {
      throw std::runtime_error("grant \"" + c + "\" is not a platform command name");
    }
    table.allow_.insert(std::move(c));
  }
  for (auto& c : string_list(doc, "deny", false)) table.deny_.insert(std::move(c));
  table.opener_url_scope_ = string_list(doc, "openerUrlScope", false);
  return table;
}

bool GrantTable::allows(std::string_view window, std::string_view command) const {
  // Deny overrides allow, and a window or command that is not listed is refused, so a
  // default-constructed table allows nothing.
  return windows_.contains(window) && allow_.contains(command) && !deny_.contains(command);
}

}  // namespace tessavolta::platform
