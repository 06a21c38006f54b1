/*
 * Checks version ordering and manifest reading through the public functions, with tables of inputs
 * and the exact sentences expected for refused manifests. The tables also fix the order in which
 * parse_manifest looks for faults, so moving a check there can change which sentence a row gets.
 */
#include "shell/update/manifest.hpp"

#include <gtest/gtest.h>

namespace vantorel::shell::update {
namespace {

// The list covers the turns of the comparison: "beta.2" before "beta.11" shows numbers compared by
// value, "alpha.1" before "alpha.beta" a number below a word, and the last row the largest major
// number that fits.
TEST(SemanticVersion, PrecedenceFollowsTheSemanticVersioningRules) {
  // Each row is lower than the next.
  const char* ordered[] = {"0.5.1", "0.5.2-alpha", "0.5.2-alpha.1", "0.5.2-alpha.beta", "0.5.2-beta",
                           "0.5.2-beta.2", "0.5.2-beta.11", "0.5.2-rc.1", "0.5.2", "0.5.10", "0.10.0", "1.0.0",
                           "18446744073709551615.0.0"};
  for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
    const auto a = parse_semver(ordered[i]), b = parse_semver(ordered[i + 1]);
    // Stops the test here on a parse failure, since the next lines dereference both values.
    ASSERT_TRUE(a && b) << ordered[i] << " " << ordered[i + 1];
    EXPECT_LT(compare_precedence(*a, *b), 0) << ordered[i] << " < " << ordered[i + 1];
    EXPECT_GT(compare_precedence(*b, *a), 0);
  }
  EXPECT_EQ(compare_precedence(*parse_semver("v1.2.3+build.5"), *parse_semver("1.2.3")), 0);
  // The long number is one above the largest 64-bit value. The others break one rule each, such as
  // a missing part, a leading zero, an empty identifier or a leading space.
  for (const char* bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.3-", "1.2.3-01", "1.2.3-a..b", "1.2.x", "1.2.3+",
                          "18446744073709551616.0.0", " 1.2.3"}) {
    EXPECT_FALSE(parse_semver(bad).has_value()) << bad;
  }
}

// The Windows entry comes first, so taking the first platform instead of the named one would fail.
TEST(UpdateManifest, TheLinuxPackageAndTheOptionalTextsAreRead) {
  auto m = parse_manifest(R"({"version":"0.6.0","notes":" n ","pub_date":"2025-03-07T09:05:01Z",)"
                          R"("platforms":{"windows-x86_64":{"url":"https://a/w","signature":"s"},)"
                          R"("linux-x86_64":{"url":"https://a/l.tar.gz","signature":"c2ln"}}})");
  ASSERT_TRUE(m.has_value()) << m.error();
  EXPECT_EQ(m.value().version, "0.6.0");
  EXPECT_EQ(m.value().notes, " n ");
  EXPECT_EQ(m.value().pub_date, "2025-03-07T09:05:01Z");
  EXPECT_EQ(m.value().url, "https://a/l.tar.gz");
  EXPECT_EQ(m.value().signature, "c2ln");

  // A date that is not a string is dropped, whereas notes of the wrong type refuse the manifest.
  auto dated = parse_manifest(R"({"version":"1.0.0","pub_date":7,"platforms":{"linux-x86_64":{"url":"u","signature":"s"}}})");
  ASSERT_TRUE(dated.has_value());
  EXPECT_EQ(dated.value().pub_date, std::nullopt);
}

TEST(UpdateManifest, ManifestsWithoutAUsableLinuxPackageAreRefusedWithASentence) {
  struct Row {
    const char* text;
    const char* error;
  };
  // The last row has two faults, bad notes and no Linux entry. Its sentence shows that notes are
  // checked first.
  const Row rows[] = {
      {"[]", "the update manifest is not a JSON object"},
      {R"({"platforms":{}})", "the update manifest names no version"},
      {R"({"version":"six","platforms":{}})", "the update manifest's version \"six\" is not a semantic version"},
      {R"({"version":"1.0.0"})", "the update manifest lists no platforms"},
      {R"({"version":"1.0.0","platforms":{"darwin-aarch64":{}}})", "the update manifest has no package for linux-x86_64"},
      {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"signature":"s"}}})",
       "the update manifest's linux-x86_64 entry has no url"},
      {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"u","signature":5}}})",
       "the update manifest's \"signature\" is not a string"},
      {R"({"version":"1.0.0","notes":[],"platforms":{}})", "the update manifest's \"notes\" is not a string"},
  };
  for (const Row& row : rows) {
    auto m = parse_manifest(row.text);
    ASSERT_FALSE(m.has_value()) << row.text;
    EXPECT_EQ(m.error(), row.error);
  }
  EXPECT_FALSE(parse_manifest(std::string((1 << 20) + 1, ' ')).has_value());
}

}  // namespace
}  // namespace vantorel::shell::update
