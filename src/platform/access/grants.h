#pragma once
// The command grant table: which platform commands ("<facility>:<command>")
// the web content of which window may call. Loaded from the configuration.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tessavolta::platform {

class GrantTable {
 public:
  GrantTable() = default;
  // Throws std::runtime_error when the document is not a grant table.
  static GrantTable parse(const nlohmann::json& document);

  bool allows(std::string_view window, std::string_view command) const;

  const std::string& identifier() const { return identifier_; }
  const std::set<std::string, std::less<>>& commands() const { return allow_; }
  const std::vector<std::string>& opener_url_scope() const { return opener_url_scope_; }

 private:
  std::string identifier_;
  std::set<std::string, std::less<>> windows_;
  std::set<std::string, std::less<>> allow_;
  std::set<std::string, std::less<>> deny_;
  std::vector<std::string> opener_url_scope_;
};

}  // namespace tessavolta::platform
