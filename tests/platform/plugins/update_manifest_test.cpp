/*
 * Tests how the update manifest is parsed and how release versions are ordered. Manifests are
 * passed as literal text together with a platform name, so no server or file is involved. Refusals
 * are matched by a fragment of the error message, which ties the wording of those messages to this
 * table.
 */
#include "platform/plugins/update_manifest.h"

#include <gtest/gtest.h>

namespace tessavolta::platform {
namespace {

TEST(UpdateManifest, ReadsTheEntryOfThisPlatform) {
  auto manifest = parse_update_manifest(R"({"version":"v0.14.0","notes":" Fixes ","pub_date":"2026-12-01",
    "platforms":{"linux-x86_64":{"url":"https://u/app","signature":"sig"},"darwin-aarch64":{"url":"x","signature":"y"}}})",
                                        "linux-x86_64");
  EXPECT_EQ(manifest.version, "v0.14.0");
  EXPECT_EQ(manifest.parsed_version.minor, 14u);
  // The surrounding spaces are kept: notes are passed on untrimmed.
  EXPECT_EQ(manifest.notes, " Fixes ");
  EXPECT_EQ(manifest.date, "2026-12-01");
  EXPECT_EQ(manifest.url, "https://u/app");
  EXPECT_EQ(manifest.signature, "sig");
}

TEST(UpdateManifest, RefusesBadInputWithAReason) {
  struct Case {
    const char* text;
    const char* reason;
  };
  // Each text is meant to fail at one point, with the fields tested in earlier rows mostly in
  // place, so the fragment shows which check refused it.
  const Case cases[] = {
      {"", "not JSON"},
      {"<html>", "not JSON"},
      {"[1]", "not a JSON object"},
      {R"({"platforms":{}})", "\"version\" is missing"},
      {R"({"version":14,"platforms":{}})", "\"version\" is not text"},
      {R"({"version":"soon","platforms":{}})", "is not a version"},
      {R"({"version":"1.2.3.4","platforms":{}})", "is not a version"},
      {R"({"version":"1.0.0"})", "\"platforms\""},
      {R"({"version":"1.0.0","platforms":{"darwin-aarch64":{}}})", "no download for this platform"},
      {R"({"version":"1.0.0","platforms":{"linux-x86_64":"x"}})", "not an object"},
      {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"signature":"s"}}})", "\"url\" is missing"},
      {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"u","signature":""}}})", "\"signature\" is empty"},
      {R"({"version":"1.0.0","notes":5,"platforms":{"linux-x86_64":{"url":"u","signature":"s"}}})", "\"notes\""},
  };
  for (const auto& c : cases) {
    try {
      parse_update_manifest(c.text, "linux-x86_64");
      // Reached only if parsing did not throw; the failure is recorded and the loop goes on with
      // the next row.
      ADD_FAILURE() << "accepted " << c.text;
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << c.text << " -> " << error.what();
    }
  }
}

TEST(ReleaseVersions, CompareLikeReleases) {
  auto cmp = [](const char* a, const char* b) {
    // Both results are dereferenced unchecked, so cmp may only be given versions that parse.
    return compare_release_versions(*parse_release_version(a), *parse_release_version(b));
  };
  EXPECT_EQ(cmp("V0.14.0", "0.13.0"), std::strong_ordering::greater);
  // A pre-release sorts before the release it leads to.
  EXPECT_EQ(cmp("0.14.0-beta", "0.14.0"), std::strong_ordering::less);
  // A missing third number counts as 0.
  EXPECT_EQ(cmp("1.2", "1.2.0"), std::strong_ordering::equal);
  EXPECT_EQ(cmp("0.13.0", "0.13.0"), std::strong_ordering::equal);
  // Parts compare as numbers, 10 against 9; as text "0.10.0" would sort first.
  EXPECT_EQ(cmp("0.10.0", "0.9.9"), std::strong_ordering::greater);
  // The pre-release ends at the next hyphen, so "-x" is not part of it.
  EXPECT_EQ(parse_release_version("2.0.0-rc.1-x")->prerelease, "rc.1");
  EXPECT_FALSE(parse_release_version("1.2.3.4"));
  EXPECT_FALSE(parse_release_version(""));
  EXPECT_FALSE(parse_release_version("1..2"));
}

}  // namespace
}  // namespace tessavolta::platform
