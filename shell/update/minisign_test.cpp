/*
 * Checks minisign parsing and verification with signatures from the fixture's Signer and from the
 * real minisign program. Most cases start from one good signature file, change a single thing and
 * compare the exact error sentence, which shows which check caught it. The signature text is
 * altered before its outer base64 is applied, so the damage reaches the inner parser. The
 * remaining tests cover the version in the trusted comment, the check without content, and refused
 * key settings.
 */
#include "shell/update/minisign.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <utility>

#include "shell/update/testing/update_fixtures.hpp"

namespace vantorel::shell::update {
namespace {

using namespace testing;

// The span only points into s, so the string must outlive its use.
std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The signature check of `content` against the signature text `file`; "" when it holds.
std::string verdict(const Signer& key_owner, const std::string& file_base64, const std::string& content) {
  // Takes the same path as an update: the key from its setting, the signature from base64, then
  // the check. The "key: " prefix keeps a broken key setting from passing for one of the expected
  // signature errors.
  auto key = parse_public_key(key_owner.public_key_setting());
  if (!key) return "key: " + key.error();
  auto sig = parse_signature(file_base64);
  if (!sig) return sig.error();
  auto checked = verify_signature(key.value(), sig.value(), bytes_of(content));
  return checked ? "" : checked.error();
}

TEST(MinisignSignature, OnlyAnIntactSignatureOfTheConfiguredKeyHolds) {
  const Signer signer;
  const Signer other_id(9);
  Signer same_id_other_key;  // the configured key id, another secret
  const std::string content = "package bytes \x01\x02";
  const std::string good = signer.signature_file(content);

  std::string altered_comment = good;
  // The replacement is as long as the original, so the file still parses and the content signature
  // still holds. Only the global signature can notice the change.
  altered_comment.replace(altered_comment.find("file:pkg"), 8, "file:evl");
  std::string flipped_content = content;
  // Flips the lowest bit of one byte and leaves the length alone.
  flipped_content[3] ^= 0x01;
  std::string damaged = good;
  // This lands on the fifth character of the second line, the signature. '!' is not in the base64
  // alphabet, so that line no longer decodes.
  damaged[good.find('\n') + 5] = '!';

  struct Row {
    const char* what;
    std::string signature_base64;
    std::string content;
    std::string verdict;
  };
  // The last row cuts the fourth line off. Three lines are too few for the parser's first check,
  // hence the sentence about the comment line. In the "wrong key" row the key ids match, so the
  // failure comes from the content signature.
  const Row rows[] = {
      {"prehashed", b64(good), content, ""},
      {"legacy", b64(signer.signature_file(content, false)), content, ""},
      {"one byte flipped", b64(good), flipped_content, "the package signature does not match its content"},
      {"other key id", b64(other_id.signature_file(content)), content,
       "the package is signed with another key than the updater's"},
      {"wrong key", b64(same_id_other_key.signature_file(content)), content,
       "the package signature does not match its content"},
      {"trusted comment altered", b64(altered_comment), content, "the signature's trusted comment was altered"},
      {"missing", "", content, "the package signature is damaged (no comment line)"},
      {"damaged", b64(damaged), content, "the package signature is damaged (no signature line)"},
      {"not base64", "%%%", content, "the package signature is not base64"},
      {"no global signature", b64(good.substr(0, good.rfind('\n', good.size() - 2) + 1)), content,
       "the package signature is damaged (no comment line)"},
  };
  for (const Row& row : rows) EXPECT_EQ(verdict(signer, row.signature_base64, row.content), row.verdict) << row.what;
}

TEST(MinisignSignature, ASignatureMadeByTheMinisignToolHolds) {
#ifndef VANTOREL_MINISIGN_PROGRAM
  // A build without the tool fails this test instead of skipping it, so the missing check against
  // real signatures is noticed.
  FAIL() << "minisign was not found when the build was configured: install the Debian package minisign "
            "(scripts/install-deps installs every package) and configure again";
#else
  TempFolder dir;
  const std::string d = dir.path().string();
  write_file(dir.path() / "pkg.tar.gz", "the package\n");
  const std::string tool = VANTOREL_MINISIGN_PROGRAM;
  // -W makes a key without a password, so the tool does not stop to ask for one.
  ASSERT_EQ(std::system((tool + " -G -W -p " + d + "/k.pub -s " + d + "/k.key >/dev/null").c_str()), 0);
  // The first pass uses the tool's default, a signature over the digest; -l asks for one over the
  // bytes. The second pass overwrites the .minisig file of the first.
  for (const char* legacy : {"", " -l"}) {
    ASSERT_EQ(std::system((tool + " -S" + legacy + " -s " + d + "/k.key -m " + d + "/pkg.tar.gz -t 'built here' >/dev/null").c_str()), 0);
    // The tool writes plain text files, while the parsers expect that text in base64 once more, as
    // in the setting and the manifest.
    auto key = parse_public_key(b64(read_file(dir.path() / "k.pub")));
    ASSERT_TRUE(key.has_value()) << key.error();
    auto sig = parse_signature(b64(read_file(dir.path() / "pkg.tar.gz.minisig")));
    ASSERT_TRUE(sig.has_value()) << sig.error();
    EXPECT_EQ(sig.value().prehashed, std::string(legacy).empty());
    EXPECT_EQ(sig.value().trusted_comment, "built here");
    auto checked = verify_file_signature(key.value(), sig.value(), dir.path() / "pkg.tar.gz");
    EXPECT_TRUE(checked.has_value()) << checked.error();
    // Other content under the same key and signature must fail, which shows that the file is
    // really read.
    write_file(dir.path() / "other.tar.gz", "the package!\n");
    EXPECT_FALSE(verify_file_signature(key.value(), sig.value(), dir.path() / "other.tar.gz").has_value());
  }
#endif
}

// The rows cover both forms, extra spaces, and tabs or spaces between fields. "vantorel" without a
// following space matches neither form and names no version.
TEST(MinisignSignature, TheTrustedCommentNamesTheSignedVersion) {
  const std::pair<std::string, std::optional<std::string>> rows[] = {
      {"vantorel 1.2.0", "1.2.0"},
      {"vantorel  1.2.0-rc.1 built by ci", "1.2.0-rc.1"},
      {"timestamp:1\tfile:vantorel.tar.gz\tversion:0.6.0", "0.6.0"},
      {"timestamp:1 version:v2.0.0 hashed", "v2.0.0"},
      {"timestamp:1\tfile:vantorel-0.4.0.tar.gz", std::nullopt},  // a file name is no version
      {"vantorel", std::nullopt},
      {"version:", std::nullopt},
      {"built here", std::nullopt},
  };
  for (const auto& [comment, version] : rows) EXPECT_EQ(signed_version(comment), version) << comment;
}

TEST(MinisignSignature, TheSignerIsCheckedWithoutTheContent) {
  const Signer signer;
  const std::string good = signer.signature_file("anything");
  auto key = parse_public_key(signer.public_key_setting());
  ASSERT_TRUE(key);
  EXPECT_TRUE(verify_signer(key.value(), parse_signature(b64(good)).value()));
  EXPECT_EQ(verify_signer(key.value(), parse_signature(b64(Signer(9).signature_file("anything"))).value()).error(),
            "the package is signed with another key than the updater's");
  std::string altered = good;
  // Both texts have 13 characters, so only the claimed version changes. Without the global
  // signature an old package could pass for 9.9.9.
  altered.replace(altered.find("version:0.6.0"), 13, "version:9.9.9");
  EXPECT_EQ(verify_signer(key.value(), parse_signature(b64(altered)).value()).error(),
            "the signature's trusted comment was altered");
}

TEST(MinisignSignature, PublicKeySettingsThatAreNoMinisignKeyAreRefused) {
  // "AAAA" decodes to three bytes instead of 42. The last setting has a key line of the right
  // length, but its first line is not the required comment.
  for (const std::string& setting : {std::string(), std::string("!!"), b64("untrusted comment: x\nAAAA\n"),
                                    b64("no comment\n" + b64(std::string(42, 'E')) + "\n")}) {
    EXPECT_FALSE(parse_public_key(setting).has_value()) << setting;
  }
}

}  // namespace
}  // namespace vantorel::shell::update
