/*
 * Asks the update server for a newer version and, in a separate call, downloads it and puts it in
 * place of the installed program. Both calls send their requests through one helper that applies
 * the address rules before sending and again to the final address. The download is streamed to a
 * temporary file and the signature verifier together, and is committed only after its length and
 * signature have passed. Failures are thrown, so leaving early never reaches the commit.
 */
#include "platform/plugins/updater.h"

#include <sys/stat.h>

#include <compare>
#include <memory>
#include <optional>
#include <stdexcept>

#include <libsoup/soup.h>

#include "platform/plugins/atomic_file.h"
#include "platform/plugins/minisign.h"

namespace tessavolta::platform {
namespace {

constexpr goffset kMaxManifestBytes = 1 << 20;
// 2 GiB. The operand is widened first because 2 << 30 does not fit a 32-bit int.
constexpr goffset kMaxDownloadBytes = goffset{2} << 30;

template <typename T>
struct GObjectDeleter {
  void operator()(T* object) const {
    if (object) g_object_unref(object);
  }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter<T>>;

// Owns one GError. GLib wants an empty error for each call, so every call gets a fresh object.
struct ErrorPtr {
  GError* error = nullptr;
  ~ErrorPtr() {
    if (error) g_error_free(error);
  }
  GError** out() { return &error; }
  std::string text() const { return error ? error->message : "unknown error"; }
};

// Accepts "localhost" and literal loopback addresses; "[::1]" loses its brackets first. Other
// names are not resolved and count as not loopback, whatever they point to.
bool is_loopback_host(const char* host) {
  if (!host) return false;
  std::string h = host;
  if (h == "localhost") return true;
  if (h.size() > 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  GInetAddress* address = g_inet_address_new_from_string(h.c_str());
  if (!address) return false;
  bool loopback = g_inet_address_get_is_loopback(address);
  g_object_unref(address);
  return loopback;
}

// Used for error messages only, so an address that cannot be parsed is returned whole.
std::string host_of(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return url;
  std::string host = g_uri_get_host(uri) ? g_uri_get_host(uri) : url;
  g_uri_unref(uri);
  return host;
}

// One GET on a session of its own (a libsoup session belongs to the thread
// that uses it; update calls run on worker threads).
struct Request {
  // Members are destroyed in reverse order: the body stream goes before the message and the
  // session it came from.
  GObjectPtr<SoupSession> session;
  GObjectPtr<SoupMessage> message;
  GObjectPtr<GInputStream> body;
};

Request open_request(const std::string& url, const UpdaterSettings& settings, const char* what) {
  check_update_url(url, settings);
  Request request;
  request.session.reset(soup_session_new());
  soup_session_set_timeout(request.session.get(), settings.timeout_seconds);
  soup_session_set_user_agent(request.session.get(), "Tessavolta updater");
  request.message.reset(soup_message_new("GET", url.c_str()));
  if (!request.message) throw std::runtime_error(std::string("The ") + what + " address is not a valid URL: " + url);
  ErrorPtr error;
  // Returns once the response has begun, with the body still to be read. An HTTP error status is
  // not a failure here, so each caller checks the status itself.
  request.body.reset(soup_session_send(request.session.get(), request.message.get(), nullptr, error.out()));
  if (!request.body) {
    throw std::runtime_error(std::string("Could not reach the update server at ") + host_of(url) + ": " + error.text());
  }
  // Redirects are followed by the session; the final address must obey the
  // same rules as the first.
  char* final_url = g_uri_to_string(soup_message_get_uri(request.message.get()));
  std::string final_text = final_url ? final_url : url;
  g_free(final_url);
  check_update_url(final_text, settings);
  return request;
}

std::string read_limited(GInputStream* stream, goffset limit) {
  std::string bytes;
  char buffer[1 << 14];
  for (;;) {
    ErrorPtr error;
    gssize n = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, error.out());
    if (n < 0) throw std::runtime_error("Reading from the update server failed: " + error.text());
    if (n == 0) return bytes;
    bytes.append(buffer, static_cast<size_t>(n));
    // Checked after appending, so at most one buffer of 16 KiB is held beyond the limit.
    if (static_cast<goffset>(bytes.size()) > limit) throw std::runtime_error("The update manifest is too large");
  }
}

}  // namespace

void check_update_url(const std::string& url, const UpdaterSettings& settings) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) throw std::runtime_error("Not a valid update address: " + url);
  std::string scheme = g_uri_get_scheme(uri) ? g_uri_get_scheme(uri) : "";
  // Worked out before the URI is released, since the host string belongs to it.
  bool loopback = is_loopback_host(g_uri_get_host(uri));
  g_uri_unref(uri);
  if (scheme == "https") return;
  // Plain HTTP needs both the setting and a loopback host; either alone is refused.
  if (scheme == "http" && settings.allow_loopback_http && loopback) return;
  throw std::runtime_error("Updates are only fetched over HTTPS; refusing " + url);
}

std::optional<UpdateManifest> check_for_update(const UpdaterSettings& settings) {
  if (settings.endpoint.empty()) throw std::runtime_error("No update server is configured");
  auto current = parse_release_version(settings.current_version);
  if (!current) throw std::runtime_error("The running version " + settings.current_version + " is not a version");

  Request request = open_request(settings.endpoint, settings, "update server");
  guint status = soup_message_get_status(request.message.get());
  // Status 204 is the server's way to say there is nothing newer, and has no manifest to parse.
  if (status == SOUP_STATUS_NO_CONTENT) return std::nullopt;
  if (status != SOUP_STATUS_OK) {
    throw std::runtime_error("The update server answered " + std::to_string(status) + " " +
                             (soup_message_get_reason_phrase(request.message.get())
                                  ? soup_message_get_reason_phrase(request.message.get())
                                  : ""));
  }
  UpdateManifest manifest =
      parse_update_manifest(read_limited(request.body.get(), kMaxManifestBytes), settings.platform);
  // An equal version counts as no update and neither does an older one, so a server offering
  // 0.13.0 to a running 0.14.0 cannot cause a downgrade.
  if (std::is_lteq(compare_release_versions(manifest.parsed_version, *current))) return std::nullopt;
  // Refuses a bad download address already at the check, before the update is offered to the
  // caller.
  check_update_url(manifest.url, settings);
  return manifest;
}

void download_and_install(const UpdaterSettings& settings, const UpdateManifest& update,
                          const DownloadEventSink& on_event) {
  // Everything that can be refused before a byte is fetched is refused first.
  MinisignPublicKey key = parse_minisign_public_key(settings.public_key);
  MinisignSignature signature = parse_minisign_signature(update.signature);
  MinisignVerifier verifier(key, signature);
  if (settings.install_target.empty()) throw std::runtime_error("The installed program could not be found");

  struct stat installed {};
  unsigned mode = 0755;
  // The new file takes over the permission bits of the installed one; 0755 stands when those
  // cannot be read.
  if (::stat(settings.install_target.c_str(), &installed) == 0) mode = installed.st_mode & 07777;
  std::optional<SiblingTempFile> download;
  try {
    // Created before the request, so that a failure here costs no download. The optional lets the
    // file outlive the try block.
    download.emplace(settings.install_target);
  } catch (const std::exception& error) {
    throw std::runtime_error(std::string("The update cannot be installed: ") + error.what());
  }

  Request request = open_request(update.url, settings, "download");
  guint status = soup_message_get_status(request.message.get());
  if (status != SOUP_STATUS_OK) {
    throw std::runtime_error("The update download failed: the server answered " + std::to_string(status));
  }
  SoupMessageHeaders* headers = soup_message_get_response_headers(request.message.get());
  std::optional<goffset> length;
  // Only a declared Content-Length is used. For other encodings the length stays unset, the
  // "Started" event carries no "contentLength" and the completeness check below is skipped.
  if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH) {
    length = soup_message_headers_get_content_length(headers);
  }
  if (length && *length > kMaxDownloadBytes) throw std::runtime_error("The update download is too large");
  nlohmann::json started_data = nlohmann::json::object();
  if (length) started_data["contentLength"] = *length;
  if (on_event) on_event({{"event", "Started"}, {"data", started_data}});

  goffset received = 0;
  char buffer[1 << 16];
  for (;;) {
    ErrorPtr error;
    gssize n = g_input_stream_read(request.body.get(), buffer, sizeof buffer, nullptr, error.out());
    if (n < 0) throw std::runtime_error("The update download was interrupted: " + error.text());
    if (n == 0) break;
    std::string_view chunk(buffer, static_cast<size_t>(n));
    received += n;
    // Counts the bytes that really arrive, which also covers responses that declared no length.
    if (received > kMaxDownloadBytes) throw std::runtime_error("The update download is too large");
    // The verifier gets the same bytes, in the same order, as the file.
    verifier.update(chunk);
    download->write_all(chunk);
    if (on_event) on_event({{"event", "Progress"}, {"data", {{"chunkLength", n}}}});
  }
  // A connection that closes early can look like a normal end of the stream; the declared length
  // reveals it.
  if (length && received != *length) {
    throw std::runtime_error("The update download is incomplete: received " + std::to_string(received) + " of " +
                             std::to_string(*length) + " bytes");
  }
  // Reports the end of the transfer only: the signature check and the installation follow and can
  // still throw.
  if (on_event) on_event({{"event", "Finished"}});

  // Must stay ahead of the commit: it throws on a wrong key or signature, and the installed
  // program is then left as it was.
  verifier.finish();
  download->commit(mode);
}

}  // namespace tessavolta::platform
