/*
 * Reads minisign public keys and signatures from text and checks a message that arrives in pieces
 * against them. Both parsers first undo an optional outer Base64 layer, then take fixed lines of
 * the text and decode them to byte strings of an exact length, which are cut into algorithm, key
 * id and payload. The verifier holds the parsed pair, is fed through update() and gives its
 * verdict in finish(), which belongs after the last piece. Until finish() has returned, nothing is
 * proven about the message.
 */
#include "platform/plugins/minisign.h"

#include <cstring>
#include <optional>
#include <stdexcept>
#include <vector>

namespace tessavolta::platform {
namespace {

// Repeated calls are fine: sodium_init() returns 1 when the library is already set up, and only a
// negative result is a failure.
void ensure_sodium() {
  if (sodium_init() < 0) throw std::runtime_error("The signature library could not start");
}

std::string_view trim(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  // Room for three bytes per four characters, plus slack for rounding: a key line of 56 characters
  // gets 45 bytes and fills 42.
  std::vector<std::uint8_t> out(text.size() * 3 / 4 + 3);
  size_t length = 0;
  const char* end = nullptr;
  // No characters are skipped, so a line break or blank inside the text ends the decoding early.
  // Because an end pointer is passed, libsodium still reports success then; comparing that pointer
  // with the end of the text is what refuses trailing characters.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

// The views point into the caller's text, which must outlive them. Empty lines in the middle are
// kept, so that positions hold, but a final line break adds none: "a\r\n\nb\n" gives "a", "" and
// "b".
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The text itself when it looks like a minisign file, else its Base64 decoding
// when that does.
std::string unwrapped(std::string_view text) {
  text = trim(text);
  // "RW" is how Base64 of the bytes "Ed" begins, so a bare key line is recognised here and is not
  // taken for a wrapped file, whose Base64 would begin with "dW".
  if (text.starts_with("untrusted comment:") || text.starts_with("RW")) return std::string(text);
  if (auto decoded = base64_decode(text)) {
    std::string inner(decoded->begin(), decoded->end());
    if (trim(inner).starts_with("untrusted comment:")) return std::string(trim(inner));
  }
  // Unrecognised text goes back unchanged; the length and prefix checks of the parsers then refuse
  // it with their own messages.
  return std::string(text);
}

}  // namespace

MinisignPublicKey parse_minisign_public_key(std::string_view input) {
  ensure_sodium();
  std::string text = unwrapped(input);
  // This view, and the lines taken from it, point into the local text; the result is safe to
  // return because the bytes are copied into arrays.
  std::string_view key_line = text;
  if (key_line.starts_with("untrusted comment:")) {
    auto lines = lines_of(key_line);
    if (lines.size() < 2) throw std::runtime_error("The update public key has no key line");
    key_line = trim(lines[1]);
  }
  auto bytes = base64_decode(trim(key_line));
  // 42 bytes are 2 of algorithm, 8 of key id and 32 of key, hence the offsets 2 and 10 below.
  if (!bytes || bytes->size() != 42) throw std::runtime_error("The update public key is not a minisign public key");
  if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') throw std::runtime_error("The update public key is not an Ed25519 key");
  MinisignPublicKey key;
  std::memcpy(key.key_id.data(), bytes->data() + 2, 8);
  std::memcpy(key.key.data(), bytes->data() + 10, 32);
  return key;
}

MinisignSignature parse_minisign_signature(std::string_view input) {
  ensure_sodium();
  std::string text = unwrapped(input);
  auto lines = lines_of(text);
  // The four lines are the untrusted comment, the signature, the trusted comment and the signature
  // over that comment. Further lines are ignored.
  if (lines.size() < 4 || !lines[0].starts_with("untrusted comment:")) {
    throw std::runtime_error("The update signature is not a minisign signature");
  }
  auto bytes = base64_decode(trim(lines[1]));
  // 74 bytes are 2 of algorithm, 8 of key id and 64 of signature.
  if (!bytes || bytes->size() != 74) throw std::runtime_error("The update signature is not a minisign signature");
  MinisignSignature signature;
  // "ED" marks a signature over the BLAKE2b digest, "Ed" one over the message itself; the choice
  // decides what update() collects.
  if ((*bytes)[0] == 'E' && (*bytes)[1] == 'D') {
    signature.hashed = true;
  } else if ((*bytes)[0] == 'E' && (*bytes)[1] == 'd') {
    signature.hashed = false;
  } else {
    throw std::runtime_error("The update signature uses an unknown algorithm");
  }
  std::memcpy(signature.key_id.data(), bytes->data() + 2, 8);
  std::memcpy(signature.signature.data(), bytes->data() + 10, 64);

  constexpr std::string_view kTrusted = "trusted comment: ";
  if (!lines[2].starts_with(kTrusted)) throw std::runtime_error("The update signature has no trusted comment");
  // Kept without trimming, since finish() verifies a signature over exactly these bytes.
  signature.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  auto global = base64_decode(trim(lines[3]));
  if (!global || global->size() != 64)
    throw std::runtime_error("The update signature's comment signature is malformed");
  std::memcpy(signature.global_signature.data(), global->data(), 64);
  return signature;
}

MinisignVerifier::MinisignVerifier(MinisignPublicKey key, MinisignSignature signature)
    : key_(key), signature_(std::move(signature)) {
  ensure_sodium();
  // An unkeyed hash with the longest digest, 64 bytes. finish() must ask for the same length.
  crypto_generichash_init(&hash_, nullptr, 0, crypto_generichash_BYTES_MAX);
}

void MinisignVerifier::update(std::string_view bytes) {
  if (signature_.hashed) {
    crypto_generichash_update(&hash_, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  } else {
    // A legacy signature cannot be checked piece by piece, so memory use grows with the whole
    // message.
    message_.append(bytes);
  }
}

void MinisignVerifier::finish() {
  // Comparing the ids first gives a clearer error for a foreign key; the proof itself lies in the
  // two signature checks below.
  if (signature_.key_id != key_.key_id) {
    throw std::runtime_error("The update was signed with a different key than this app trusts");
  }
  const auto* message = reinterpret_cast<const unsigned char*>(message_.data());
  size_t message_length = message_.size();
  unsigned char digest[crypto_generichash_BYTES_MAX];
  if (signature_.hashed) {
    // This closes the hash state, so no update() may follow.
    crypto_generichash_final(&hash_, digest, sizeof digest);
    message = digest;
    message_length = sizeof digest;
  }
  if (crypto_sign_verify_detached(signature_.signature.data(), message, message_length, key_.key.data()) != 0) {
    throw std::runtime_error("The update's signature does not match the download");
  }
  // The trusted comment is signed together with the signature, so that it
  // cannot be swapped either.
  std::string signed_comment(reinterpret_cast<const char*>(signature_.signature.data()), 64);
  signed_comment += signature_.trusted_comment;
  if (crypto_sign_verify_detached(signature_.global_signature.data(),
                                  reinterpret_cast<const unsigned char*>(signed_comment.data()), signed_comment.size(),
                                  key_.key.data()) != 0) {
    throw std::runtime_error("The update signature's trusted comment does not verify");
  }
}

}  // namespace tessavolta::platform
