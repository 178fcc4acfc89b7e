#pragma once
// Verification of minisign signatures (Ed25519). Public keys are accepted as
// the key line ("RW…"), the whole public key file, or that file in Base64;
// signatures as the .minisig file's text or that text in Base64. Both the
// hashed (BLAKE2b-512) and the legacy whole-message signatures verify.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <sodium.h>

namespace tessavolta::platform {

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
  bool hashed = true;
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// Both throw std::runtime_error saying what is wrong.
MinisignPublicKey parse_minisign_public_key(std::string_view text);
MinisignSignature parse_minisign_signature(std::string_view text);

// Checks a message fed in pieces. finish() throws std::runtime_error when the
// signature was made with another key or does not match the message.
class MinisignVerifier {
 public:
  MinisignVerifier(MinisignPublicKey key, MinisignSignature signature);
  void update(std::string_view bytes);
  void finish();

 private:
  MinisignPublicKey key_;
  MinisignSignature signature_;
  crypto_generichash_state hash_{};
  std::string message_;  // legacy signatures sign the whole message
};

}  // namespace tessavolta::platform
