/*
 * Tests signature parsing and verification with keys and signatures that the minisign tool makes
 * at run time. The verify helper takes everything as text, parses the key and signature, streams
 * the message through a MinisignVerifier and ends with finish. The fixture signs a file holding
 * the same bytes as its message string, so a test can pass an altered copy of the string with an
 * unchanged signature.
 */
#include "platform/plugins/minisign.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace tessavolta::platform {
namespace {
using testing::TempDir;
using testing::write_file;

std::string base64(const std::string& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  // The encoded length from libsodium counts the closing NUL, which the resize below removes: 3
  // bytes give a buffer of 5 and a result of 4 characters.
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

void verify(const std::string& key, const std::string& signature, const std::string& message) {
  MinisignVerifier verifier(parse_minisign_public_key(key), parse_minisign_signature(signature));
  // In uneven pieces, as a download arrives.
  for (size_t at = 0; at < message.size(); at += 7) verifier.update(std::string_view(message).substr(at, 7));
  verifier.finish();
}

class MinisignTest : public ::testing::Test {
 protected:
  void SetUp() override { write_file(file, message); }
  TempDir dir;
  // 100011 bytes, so cutting by sevens in verify ends with a short piece of 2 bytes.
  std::string message = std::string(100000, 'x') + "the release";
  std::filesystem::path file = dir / "release.bin";
  // Must stay below dir, since members are initialised in order and the key files go into that
  // folder.
  testing::MinisignKeys keys = testing::make_minisign_keys(dir.path(), "release");
};

TEST_F(MinisignTest, VerifiesSignaturesInEveryAcceptedSpelling) {
  std::string sig = testing::minisign_sign(keys, file);
  std::string legacy = testing::minisign_sign(keys, file, /*legacy=*/true);
  for (const std::string& key : {keys.public_key_line(), keys.public_file_text(), base64(keys.public_file_text())}) {
    EXPECT_NO_THROW(verify(key, sig, message));
    EXPECT_NO_THROW(verify(key, base64(sig), message));
    EXPECT_NO_THROW(verify(key, legacy, message));
  }
}

TEST_F(MinisignTest, RefusesTamperingAndOtherKeys) {
  std::string sig = testing::minisign_sign(keys, file);
  EXPECT_THROW(verify(keys.public_key_line(), sig, message + "!"), std::runtime_error);
  EXPECT_THROW(verify(keys.public_key_line(), sig, message.substr(0, message.size() - 1)), std::runtime_error);

  auto other = testing::make_minisign_keys(dir.path(), "other");
  try {
    verify(other.public_key_line(), sig, message);
    FAIL() << "a signature by another key verified";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("different key"), std::string::npos) << error.what();
  }

  // A swapped trusted comment breaks the comment's own signature.
  std::string swapped = sig;
  // The leading newline keeps the search from matching inside "untrusted comment: ". The searched
  // text is 18 characters long, so the insert lands on the first character of the comment itself.
  auto at = swapped.find("\ntrusted comment: ") + 18;
  swapped.insert(at, "x");
  EXPECT_THROW(verify(keys.public_key_line(), swapped, message), std::runtime_error);
}

TEST(MinisignParsing, RejectsMalformedInput) {
  for (const char* key : {"", "RW", "not base64 at all", "RWQAAAA=", "untrusted comment: x"}) {
    EXPECT_THROW(parse_minisign_public_key(key), std::runtime_error) << key;
  }
  for (const char* sig : {"", "untrusted comment: x\nAAAA\ntrusted comment: y\nAAAA", "garbage"}) {
    EXPECT_THROW(parse_minisign_signature(sig), std::runtime_error) << sig;
  }
}

}  // namespace
}  // namespace tessavolta::platform
