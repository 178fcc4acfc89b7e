/*
 * Writes the configured directives out as one policy line, checking each source list on the way.
 * build_csp walks the table, sources_of validates a list and fills in the local-file origin, and
 * append_directive joins the pieces. The style nonce goes into "style-src", which is added at the
 * end if the table has none.
 */
#include "platform/web/csp.h"

#include <stdexcept>
#include <vector>

namespace tessavolta::platform {
namespace {

std::vector<std::string> sources_of(const nlohmann::json& list, std::string_view local_files_origin) {
  if (!list.is_array()) throw std::runtime_error("a policy directive is not a list of sources");
  std::vector<std::string> out;
  for (const auto& item : list) {
    if (!item.is_string()) throw std::runtime_error("a policy source is not a string");
    std::string source = item.get<std::string>();
    if (source == kLocalFilesPlaceholder) source = std::string(local_files_origin);
    // Checked after the placeholder is replaced, so the origin passes the same test. A semicolon
    // would start a new directive, a comma a new policy, and a line break would end the header.
    if (source.find_first_of(";,\r\n") != std::string::npos) {
      throw std::runtime_error("a policy source holds a separator: " + source);
    }
    out.push_back(std::move(source));
  }
  return out;
}

void append_directive(std::string& out, const std::string& name, const std::vector<std::string>& sources) {
  if (!out.empty()) out += "; ";
  out += name;
  for (const auto& s : sources) {
    out += ' ';
    out += s;
  }
}

}  // namespace

std::string build_csp(const nlohmann::json& directives, std::string_view local_files_origin,
                      const std::optional<std::string>& style_nonce) {
  if (!directives.is_object()) throw std::runtime_error("the policy is not a table of directives");
  std::string out;
  bool has_style_src = false;
  for (const auto& [name, list] : directives.items()) {
    auto sources = sources_of(list, local_files_origin);
    if (name == "style-src") {
      has_style_src = true;
      if (style_nonce) sources.push_back("'nonce-" + *style_nonce + "'");
    }
    append_directive(out, name, sources);
  }
  if (style_nonce && !has_style_src) {
    std::vector<std::string> sources;
    // An explicit "style-src" replaces the fallback to "default-src", so its sources are copied to
    // keep them valid for styles. With "default-src 'self'" and nonce "abc" the result is
    // "default-src 'self'; style-src 'self' 'nonce-abc'".
    if (directives.contains("default-src")) sources = sources_of(directives.at("default-src"), local_files_origin);
    sources.push_back("'nonce-" + *style_nonce + "'");
    append_directive(out, "style-src", sources);
  }
  return out;
}

}  // namespace tessavolta::platform
