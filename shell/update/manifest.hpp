#pragma once
// The update manifest and the versions it names.
//
// Manifest: a JSON object {version, notes?, pub_date?, platforms: {<platform>:
// {url, signature}}}; this program reads the "linux-x86_64" entry. Versions
// compare by semantic-version precedence: major.minor.patch numerically, a
// pre-release below its release, pre-release identifiers one by one
// (numbers numerically and below words, words by bytes, a shorter list
// first), build metadata ignored. A leading "v" is accepted.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.hpp"
#include "base/result.hpp"

namespace vantorel::shell::update {

inline constexpr std::string_view kPlatform = "linux-x86_64";

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre_release;
};

// None for text that is not a semantic version.
std::optional<SemVer> parse_semver(std::string_view text);
// <0, 0 or >0 as a has lower, equal or higher precedence than b.
int compare_precedence(const SemVer& a, const SemVer& b);

struct UpdateManifest {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;  // verbatim, when a string
  std::string url;                      // the package of this platform
  std::string signature;                // base64 of a minisign signature file
  base::json::Value raw;
};

// Reads a manifest of at most kMaxManifestBytes; the error is a sentence.
base::Result<UpdateManifest, std::string> parse_manifest(std::string_view text);

}  // namespace vantorel::shell::update
