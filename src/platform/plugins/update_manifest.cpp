/*
 * Turns the update server's JSON into a checked manifest for one platform. Required fields must be
 * non-empty text, optional ones may be absent or null, and the first violation throws. The
 * addresses and the signature are only taken over as text here; judging them is left to the
 * caller.
 */
#include "platform/plugins/update_manifest.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

namespace tessavolta::platform {
namespace {

// Being noreturn, it lets the callers use an iterator or optional right after the check that
// guards it.
[[noreturn]] void bad(const std::string& why) { throw std::runtime_error("The update manifest is invalid: " + why); }

// The prefix says where the key was looked for: with "in linux-x86_64, " the message ends in: in
// linux-x86_64, "url" is missing.
std::string required_text(const nlohmann::json& object, const char* key, const std::string& where) {
  auto value = object.find(key);
  if (value == object.end()) bad(where + "\"" + key + "\" is missing");
  if (!value->is_string()) bad(where + "\"" + key + "\" is not text");
  std::string text = value->get<std::string>();
  if (text.empty()) bad(where + "\"" + key + "\" is empty");
  return text;
}

}  // namespace

UpdateManifest parse_update_manifest(std::string_view text, std::string_view platform) {
  // With exceptions turned off, broken JSON comes back as a discarded value, so it gets the same
  // kind of message as the other faults.
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded()) bad("it is not JSON");
  if (!doc.is_object()) bad("it is not a JSON object");

  UpdateManifest manifest;
  manifest.version = required_text(doc, "version", "");
  auto version = parse_release_version(manifest.version);
  if (!version) bad("\"" + manifest.version + "\" is not a version");
  manifest.parsed_version = *version;

  // Without notes the text stays empty; without a date the optional below stays unset.
  if (auto notes = doc.find("notes"); notes != doc.end() && !notes->is_null()) {
    if (!notes->is_string()) bad("\"notes\" is not text");
    manifest.notes = notes->get<std::string>();
  }
  if (auto date = doc.find("pub_date"); date != doc.end() && !date->is_null()) {
    if (!date->is_string()) bad("\"pub_date\" is not text");
    manifest.date = date->get<std::string>();
  }

  auto platforms = doc.find("platforms");
  if (platforms == doc.end() || !platforms->is_object()) bad("\"platforms\" is missing or not an object");
  auto entry = platforms->find(std::string(platform));
  // A manifest without this platform is still well formed, so the message differs from that of an
  // invalid one. Entries of other platforms are not looked at.
  if (entry == platforms->end()) {
    throw std::runtime_error("The update server offers no download for this platform (" + std::string(platform) + ")");
  }
  if (!entry->is_object()) bad("the entry for " + std::string(platform) + " is not an object");
  std::string where = "in " + std::string(platform) + ", ";
  manifest.url = required_text(*entry, "url", where);
  manifest.signature = required_text(*entry, "signature", where);
  return manifest;
}

}  // namespace tessavolta::platform
