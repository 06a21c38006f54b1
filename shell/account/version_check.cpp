/*
 * Turns the text of a version check into records, keeps one record on disk and works out the
 * status shown to the page. The JSON mappings at the top drive both reading and writing, so the
 * parsers and the cache text share one set of member names. Reading a cache file only proves its
 * form; whether the record may be used is decided in from_check, which weighs it against the
 * current key. Clipping and address checking are a step of their own, which the caller runs on an
 * answer.
 */
#include "shell/account/version_check.hpp"

#include <iostream>
#include <system_error>

#include "base/json/json.hpp"
#include "base/utf8.hpp"
#include "core/document/drawings/source_lookup.hpp"
#include "shell/files/state_file.hpp"
#include "shell/files/bounded_read.hpp"
#include "shell/files/service_url.hpp"
#include "shell/files/unicode_text.hpp"

namespace vantorel::base::json {

using vantorel::shell::account::CachedCheck;
using vantorel::shell::account::CheckResponse;
using vantorel::shell::account::CheckStatus;

// The words match exactly, case included: "Blocked" is refused. check_status_word repeats the same
// four words for the page, so a new status needs an entry in both.
template <>
struct Mapping<CheckStatus> : UnitEnumMapping<CheckStatus> {
  static const UnitEnum<CheckStatus>& description() {
    static const UnitEnum<CheckStatus> e("CheckStatus", {{"ok", CheckStatus::kOk},
                                                         {"update_available", CheckStatus::kUpdateAvailable},
                                                         {"blocked", CheckStatus::kBlocked},
                                                         {"unknown", CheckStatus::kUnknown}});
    return e;
  }
};

// Only status is required; a member marked kDefault may be absent, so {"status":"ok"} is a full
// answer. The order of the fields counts: it is the order of the written text and the positions of
// the array form, where ["blocked","why"] sets status and reason.
template <>
struct Mapping<CheckResponse> : RecordMapping<CheckResponse> {
  static const Record<CheckResponse>& record() {
    static const auto r = Record<CheckResponse>("CheckResponse")
                              .field("status", &CheckResponse::status)
                              .field("reason", &CheckResponse::reason, kDefault)
                              .field("latest", &CheckResponse::latest, kDefault)
                              .field("min_supported", &CheckResponse::min_supported, kDefault)
                              .field("force_update", &CheckResponse::force_update, kDefault)
                              .field("message", &CheckResponse::message, kDefault)
                              .field("release_notes", &CheckResponse::release_notes, kDefault)
                              .field("download_url", &CheckResponse::download_url, kDefault);
    return r;
  }
};

// No member has a default, so a record lacking one is refused as a whole. The names here are those
// in files already written; renaming one would make such files unreadable.
template <>
struct Mapping<CachedCheck> : RecordMapping<CachedCheck> {
  static const Record<CachedCheck>& record() {
    static const auto r = Record<CachedCheck>("CachedCheck")
                              .field("v", &CachedCheck::v)
                              .field("backend", &CachedCheck::backend)
                              .field("appVersion", &CachedCheck::app_version)
                              .field("platform", &CachedCheck::platform)
                              .field("channel", &CachedCheck::channel)
                              .field("checkedAt", &CachedCheck::checked_at)
                              .field("response", &CachedCheck::response);
    return r;
  }
};

}  // namespace vantorel::base::json

namespace vantorel::shell::account {
namespace {

namespace json = base::json;

template <class T>
base::Result<T, std::string> parse_record(std::string_view text) {
  auto read = json::from_text<T>(text);
  if (!read) return base::Err(read.error().text());
  return std::move(read).value();
}

}  // namespace

std::string_view check_status_word(CheckStatus status) {
  switch (status) {
    case CheckStatus::kOk: return "ok";
    case CheckStatus::kUpdateAvailable: return "update_available";
    case CheckStatus::kBlocked: return "blocked";
    case CheckStatus::kUnknown: return "unknown";
  }
  // Reached only by a value outside the enumeration.
  return "unknown";
}

base::Result<CheckResponse, std::string> parse_check_response(std::string_view text) {
  return parse_record<CheckResponse>(text);
}

base::Result<CachedCheck, std::string> parse_cached_check(std::string_view text) {
  return parse_record<CachedCheck>(text);
}

std::string cached_check_text(const CachedCheck& check) {
  CachedCheck written = check;
  // The stored version is 1 whatever the caller's record holds, because from_check accepts a
  // cached block only with v equal to 1.
  written.v = 1;
  return json::to_pretty_text(written);
}

base::Result<void, std::string> write_cached_check(const std::filesystem::path& path, const CachedCheck& check) {
  std::error_code ec;
  // A bare file name has no parent and needs no folder; ec then stays clear. A folder that already
  // exists is no error either.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return base::Err("cannot write " + core::document::path_display_text(path) + ": " + ec.message());
  // Private like the other state files; a failed write leaves no temporary file.
  if (auto failure = files::write_state_file(path, cached_check_text(check))) {
    return base::Err("cannot write " + failure->text(path));
  }
  return {};
}

std::optional<CachedCheck> read_cached_check(const std::filesystem::path& path, std::ostream& log) {
  const auto bytes = files::read_bounded_file(path, kMaxVersionCheckFileBytes);
  // The bytes are checked as UTF-8 before parsing, so damaged text ends here without a log line,
  // while well-formed text with the wrong content goes on to the parser and is logged.
  if (!bytes || !base::is_valid_utf8(*bytes)) return std::nullopt;
  auto read = parse_cached_check(*bytes);
  if (!read) {
    log << "[version] ignoring " << core::document::path_display_text(path) << ": " << read.error() << '\n';
    return std::nullopt;
  }
  return std::move(read).value();
}

std::optional<CachedCheck> read_cached_check(const std::filesystem::path& path) {
  return read_cached_check(path, std::cerr);
}

// Trimming comes before the cut, so leading white space does not use up the limit: two spaces and
// "abcdef" with limit 5 give "abcde". The limit counts Unicode scalars, not bytes, so a character
// of several bytes is never split.
std::optional<std::string> clip_text(const std::optional<std::string>& text, std::size_t limit) {
  if (!text) return std::nullopt;
  const std::string_view trimmed = files::trim_unicode_white_space(*text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(files::first_scalars(trimmed, limit));
}

// Despite its name it returns the address to use, not a yes or no, and that is the parser's
// normalized form rather than the text passed in.
std::optional<std::string> is_trusted_download_url(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const auto url = files::parse_url(files::trim_unicode_white_space(*text));
  if (!url || url->scheme != "https" || !url->host) return std::nullopt;
  bool trusted = false;
  // The whole host must equal an entry; there is no suffix match, so a further subdomain such as
  // evil.vantorel.com is refused.
  for (std::string_view host : kTrustedDownloadHosts) trusted = trusted || *url->host == host;
  if (!trusted || url->has_user || url->has_password || url->port) return std::nullopt;
  return url->normalized;
}

// Works on its own copy; status and force_update pass through as they came.
CheckResponse clean_check_response(CheckResponse response) {
  response.reason = clip_text(response.reason, 64);
  response.latest = clip_text(response.latest, 64);
  response.min_supported = clip_text(response.min_supported, 64);
  response.message = clip_text(response.message, 2000);
  response.release_notes = clip_text(response.release_notes, 20000);
  response.download_url = is_trusted_download_url(response.download_url);
  return response;
}

VersionStatus VersionStatus::without_answer(const CheckKey& key, bool configured) {
  VersionStatus status;
  status.state = CheckStatus::kUnknown;
  status.configured = configured;
  status.current_version = key.app_version;
  status.platform = key.platform;
  status.channel = key.channel;
  return status;
}

// Starts from without_answer for the key's members and then overwrites the state. The versions and
// texts are copied unchanged, and error stays absent.
VersionStatus VersionStatus::from_response(const CheckKey& key, const CheckResponse& response,
                                           std::uint64_t checked_at, bool from_cache) {
  VersionStatus status = without_answer(key, true);
  status.state = response.status;
  status.latest_version = response.latest;
  status.min_supported_version = response.min_supported;
  status.reason = response.reason;
  status.message = response.message;
  status.release_notes = response.release_notes;
  status.download_url = response.download_url;
  status.checked_at = checked_at;
  status.from_cache = from_cache;
  return status;
}

// The cases are tried in order of strength. Without a configured service the outcome and the cache
// are both ignored, even an error. A fresh answer comes next and is stamped with now, so a new
// "ok" lifts an older cached block. Only after a failure or no attempt is the cache looked at.
VersionStatus VersionStatus::from_check(const CheckKey& key, bool configured, const CheckOutcome& outcome,
                                        const std::optional<CachedCheck>& cached, std::uint64_t now) {
  if (!configured) return without_answer(key, false);
  if (const auto* answer = std::get_if<CheckResponse>(&outcome)) return from_response(key, *answer, now, false);
  std::optional<std::string> error;
  if (const auto* failed = std::get_if<CheckFailed>(&outcome)) error = failed->message;
  // The key must agree in all four parts. A block cached for 1.3.0 does not hold once 1.4.0 runs,
  // so updating the application leaves it behind.
  const bool cached_block = cached && cached->v == 1 && cached->backend == key.backend &&
                            cached->app_version == key.app_version && cached->platform == key.platform &&
                            cached->channel == key.channel && cached->response.status == CheckStatus::kBlocked;
  // The cached block keeps its own checked_at, so the page sees when the service really answered,
  // not the present time.
  VersionStatus status = cached_block ? from_response(key, cached->response, cached->checked_at, true)
                                      : without_answer(key, true);
  // Set last because both branches build a status without an error; after NoAttempt it stays
  // absent.
  status.error = std::move(error);
  return status;
}

std::string version_status_json(const VersionStatus& s) {
  json::Writer w;
  w.begin_object();
  const auto text = [&](std::string_view name, const std::optional<std::string>& value) {
    if (!value) return;
    w.key(name);
    w.string(*value);
  };
  w.key("state");
  w.string(check_status_word(s.state));
  w.key("configured");
  w.boolean(s.configured);
  w.key("currentVersion");
  w.string(s.current_version);
  w.key("platform");
  w.string(s.platform);
  w.key("channel");
  w.string(s.channel);
  text("latestVersion", s.latest_version);
  text("minSupportedVersion", s.min_supported_version);
  text("reason", s.reason);
  text("message", s.message);
  text("releaseNotes", s.release_notes);
  text("downloadUrl", s.download_url);
  // Presence is tested, not the value, so a time of 0 would still be written.
  if (s.checked_at) {
    w.key("checkedAt");
    w.u64(*s.checked_at);
  }
  w.key("fromCache");
  w.boolean(s.from_cache);
  text("error", s.error);
  w.end_object();
  return std::move(w).text();
}

}  // namespace vantorel::shell::account
