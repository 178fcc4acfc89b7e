#pragma once
// Checking the update server for a newer release, and downloading,
// verifying and installing it. The download is written next to the installed
// executable while its signature is computed; only a download whose minisign
// signature verifies against the configured key replaces the executable, in
// one rename. Every failure leaves the installed program as it was.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/plugins/update_manifest.h"

namespace tessavolta::platform {

struct UpdaterSettings {
  std::string endpoint;    // the manifest's URL
  std::string public_key;  // minisign public key
  std::string platform;    // the manifest's key for this build's download
  std::string current_version;
  std::filesystem::path install_target;  // the executable to replace
  // Lets plain HTTP through to a loopback address. For tests only.
  bool allow_loopback_http = false;
  unsigned timeout_seconds = 30;
};

// Throws std::runtime_error unless the URL may be fetched: HTTPS, or HTTP to
// 127.0.0.1, ::1 or localhost when the settings allow it.
void check_update_url(const std::string& url, const UpdaterSettings& settings);

// The release on offer when it is newer than the running one, else nothing.
// Throws std::runtime_error with a message fit to show.
std::optional<UpdateManifest> check_for_update(const UpdaterSettings& settings);

// Download events, in order: {"event":"Started","data":{"contentLength":n}}
// (without contentLength when the server gives none), one
// {"event":"Progress","data":{"chunkLength":n}} per chunk, {"event":"Finished"}.
using DownloadEventSink = std::function<void(const nlohmann::json& event)>;

// Downloads, verifies and installs the offered release. Throws
// std::runtime_error with a message fit to show; the installed executable is
// then untouched.
void download_and_install(const UpdaterSettings& settings, const UpdateManifest& update,
                          const DownloadEventSink& on_event);

}  // namespace tessavolta::platform
