#pragma once
// The update server's manifest:
//   {
//     "version": "0.14.0",
//     "notes": "What changed",            (optional)
//     "pub_date": "2026-12-01T10:00:00Z",  (optional)
//     "platforms": {
//       "linux-x86_64": {"url": "https://…", "signature": "<minisign signature file>"}
//     }
//   }
// The signature is the text of the download's .minisig file, or that text in
// Base64.

#include <optional>
#include <string>
#include <string_view>

#include "platform/plugins/version_compare.h"

namespace tessavolta::platform {

struct UpdateManifest {
  std::string version;
  ReleaseVersion parsed_version;
  std::string notes;
  std::optional<std::string> date;
  std::string url;
  std::string signature;
};

// Throws std::runtime_error with a message that says what is wrong.
UpdateManifest parse_update_manifest(std::string_view text, std::string_view platform);

}  // namespace tessavolta::platform
