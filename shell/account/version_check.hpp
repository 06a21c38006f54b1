#pragma once
// The records of the minimum-version check: the service's answer, the
// cache of the last successful answer in version-check.json, and the status
// the page sees. Only a cached "blocked" answer for the same service,
// version, platform and channel ever stands in for a fresh answer, so a
// block survives an unreachable service and a restart, and nothing else
// does.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/result.hpp"

namespace vantorel::shell::account {

inline constexpr std::string_view kVersionCheckFileName = "version-check.json";
// version-check.json larger than this is not read: a cleaned answer holds
// at most about 22,000 characters (64 + 64 + 64 + 2000 + 20000 and an
// address), under 100 KB even at four bytes each.
inline constexpr std::size_t kMaxVersionCheckFileBytes = 1'048'576;
// The platform text of this build in the check's key.
inline constexpr std::string_view kCheckPlatform = "linux-x86_64";

enum class CheckStatus { kOk, kUpdateAvailable, kBlocked, kUnknown };
std::string_view check_status_word(CheckStatus status);

struct CheckResponse {
  CheckStatus status = CheckStatus::kUnknown;
  std::optional<std::string> reason;
  std::optional<std::string> latest;
  std::optional<std::string> min_supported;
  std::optional<bool> force_update;
  std::optional<std::string> message;
  std::optional<std::string> release_notes;
  std::optional<std::string> download_url;

  friend bool operator==(const CheckResponse&, const CheckResponse&) = default;
};

struct CheckKey {
  std::string backend;  // the API base address; empty when none is configured
  std::string app_version;
  std::string platform;
  std::string channel;

  friend bool operator==(const CheckKey&, const CheckKey&) = default;
};

struct CachedCheck {
  std::uint8_t v = 1;
  std::string backend;
  std::string app_version;
  std::string platform;
  std::string channel;
  std::uint64_t checked_at = 0;  // seconds since 1970
  CheckResponse response;

  friend bool operator==(const CachedCheck&, const CachedCheck&) = default;
};

// The answer body of the check or the record stored inside the cache:
// the reader's sentence with line and column when it is no CheckResponse.
base::Result<CheckResponse, std::string> parse_check_response(std::string_view text);
base::Result<CachedCheck, std::string> parse_cached_check(std::string_view text);

// version-check.json's text: two-space indented, members in order, absent
// answer members as null, no final line break.
std::string cached_check_text(const CachedCheck& check);

// Writes version-check.json: the folder created first, the text into the
// sibling "version-check.json.tmp", then renamed over the file, so readers
// see the old or the new record whole. The error names the path:
// "cannot write <path>: <reason>".
base::Result<void, std::string> write_cached_check(const std::filesystem::path& path, const CachedCheck& check);

// The file's record, or none: a missing, unreadable, oversized or non-UTF-8
// file silently; a readable file that holds no CachedCheck with one line on
// `log`, "[version] ignoring <path>: <error>".
std::optional<CachedCheck> read_cached_check(const std::filesystem::path& path, std::ostream& log);
std::optional<CachedCheck> read_cached_check(const std::filesystem::path& path);

// Absent, or the text trimmed of Unicode white space and cut to `limit`
// characters; empty after trimming is absent.
std::optional<std::string> clip_text(const std::optional<std::string>& text, std::size_t limit);

// The two hosts a download page may be on.
inline constexpr std::string_view kTrustedDownloadHosts[] = {"vantorel.com", "downloads.vantorel.com"};

// The address in normal form when it is https on a trusted host with no
// user, password or other than the default port; otherwise none.
std::optional<std::string> is_trusted_download_url(const std::optional<std::string>& text);

// The answer with its texts clipped and its download address checked, as
// it is used and stored.
CheckResponse clean_check_response(CheckResponse response);

struct CheckFailed {
  std::string message;
};
struct NoAttempt {};
using CheckOutcome = std::variant<CheckResponse, CheckFailed, NoAttempt>;

struct VersionStatus {
  CheckStatus state = CheckStatus::kUnknown;
  bool configured = false;
  std::string current_version;
  std::string platform;
  std::string channel;
  std::optional<std::string> latest_version;
  std::optional<std::string> min_supported_version;
  std::optional<std::string> reason;
  std::optional<std::string> message;
  std::optional<std::string> release_notes;
  std::optional<std::string> download_url;
  std::optional<std::uint64_t> checked_at;
  bool from_cache = false;
  std::optional<std::string> error;

  friend bool operator==(const VersionStatus&, const VersionStatus&) = default;

  static VersionStatus from_check(const CheckKey& key, bool configured, const CheckOutcome& outcome,
                                  const std::optional<CachedCheck>& cached, std::uint64_t now);
  static VersionStatus without_answer(const CheckKey& key, bool configured);
  static VersionStatus from_response(const CheckKey& key, const CheckResponse& response, std::uint64_t checked_at,
                                     bool from_cache);
};

// The page's form: members in declaration order, absent ones left out.
std::string version_status_json(const VersionStatus& status);

}  // namespace vantorel::shell::account
