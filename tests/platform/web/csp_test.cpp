/*
 * Checks the policy text that build_csp makes from a JSON object of directives, the local-file
 * origin and an optional nonce, and the input it refuses.
 */
#include "platform/web/csp.h"

#include <gtest/gtest.h>

#include "platform/app_config.h"

namespace tessavolta::platform {
namespace {

using nlohmann::json;

TEST(Csp, TheConfiguredPolicyWithTheLocalFileOrigin) {
  AppConfig config = AppConfig::parse(embedded_config_json());
  EXPECT_EQ(build_csp(config.csp, "http://127.0.0.1:4321", std::nullopt),
            "connect-src 'self' http://127.0.0.1:4321; "
            "default-src 'self' http://127.0.0.1:4321; "
            "img-src 'self' http://127.0.0.1:4321 blob: data:; "
            "media-src 'self' http://127.0.0.1:4321");
}

TEST(Csp, TheNonceAllowsOnlyTheInlineStyle) {
  AppConfig config = AppConfig::parse(embedded_config_json());
  std::string policy = build_csp(config.csp, "http://127.0.0.1:4321", "ab12");
  // The configuration has no style-src, so one is added that starts from the default-src sources;
  // without them, the new directive would stop 'self' from applying to styles.
  EXPECT_TRUE(policy.ends_with("; style-src 'self' http://127.0.0.1:4321 'nonce-ab12'")) << policy;
  EXPECT_EQ(policy.find("unsafe-inline"), std::string::npos);
  EXPECT_EQ(policy.find("script-src"), std::string::npos);  // scripts fall back to default-src
}

TEST(Csp, AnExistingStyleDirectiveGetsTheNonce) {
  // The {local-files} entry becomes the origin; default-src does not list it and so does not get
  // the origin.
  json directives = {{"default-src", {"'self'"}}, {"style-src", {"'self'", "{local-files}"}}};
  EXPECT_EQ(build_csp(directives, "http://127.0.0.1:1", "n"),
            "default-src 'self'; style-src 'self' http://127.0.0.1:1 'nonce-n'");
}

TEST(Csp, RefusesSourcesThatWouldSplitTheHeader) {
  // A semicolon inside a source would begin a new directive. The other two calls pass a bare
  // string instead of a list, and an array instead of an object.
  EXPECT_THROW(build_csp(json{{"default-src", {"'self'; script-src *"}}}, "x", std::nullopt), std::runtime_error);
  EXPECT_THROW(build_csp(json{{"default-src", "'self'"}}, "x", std::nullopt), std::runtime_error);
  EXPECT_THROW(build_csp(json::array(), "x", std::nullopt), std::runtime_error);
}

}  // namespace
}  // namespace tessavolta::platform
