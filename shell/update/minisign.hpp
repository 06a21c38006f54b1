#pragma once
// minisign signatures of update packages, verified with libsodium.
//
// Public key: the base64 text of a minisign public-key file ("untrusted
// comment: …" line, then base64 of "Ed" ‖ key id (8 bytes) ‖ Ed25519 key
// (32 bytes)). Signature: the base64 text of a signature file: an untrusted
// comment line; base64 of the algorithm ("Ed": the signature is over the
// bytes, "ED": over their BLAKE2b-512 digest) ‖ key id ‖ signature (64);
// "trusted comment: <text>"; base64 of the global signature (64), which
// covers the signature and the trusted comment's text so neither can be
// swapped. A package installs only when the key ids match and both
// signatures hold.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace vantorel::shell::update {

struct MinisignKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> public_key{};
};

struct MinisignSignature {
  bool prehashed = false;
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// The key of the configured base64 text; the error is a sentence.
base::Result<MinisignKey, std::string> parse_public_key(std::string_view base64_text);
// A signature file's own text (not base64), at most kMaxSignatureBytes.
base::Result<MinisignSignature, std::string> parse_signature_file(std::string_view text);
// The manifest's form: base64 of the signature file.
base::Result<MinisignSignature, std::string> parse_signature(std::string_view base64_text);

// What can be checked before the package is fetched: the signature is made
// with the updater's key (its key id) and its trusted comment is the key
// holder's (the global signature covers it), so what the comment says can
// be believed. The error says which check failed.
base::Result<void, std::string> verify_signer(const MinisignKey& key, const MinisignSignature& signature);
// The version a trusted comment names, which binds the signed package to
// one release: "vantorel <version>" at the comment's start (the form the
// release signing writes), or a field "version:<version>" among its tab- or
// space-separated fields. None when it names none.
std::optional<std::string> signed_version(std::string_view trusted_comment);

// Checks the signature of `bytes` against `key`; the error says which check failed.
base::Result<void, std::string> verify_signature(const MinisignKey& key, const MinisignSignature& signature,
                                                 std::span<const std::uint8_t> bytes);
// The same over a file's content (read through a read-only mapping).
base::Result<void, std::string> verify_file_signature(const MinisignKey& key, const MinisignSignature& signature,
                                                      const std::filesystem::path& file);

}  // namespace vantorel::shell::update
