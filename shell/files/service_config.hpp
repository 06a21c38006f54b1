#pragma once
// config.json: where the account service, the online API and the update
// manifest are, and which release channel the program follows. Read once
// at start; the program never writes it. The anon key is never logged.
#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace vantorel::shell::files {

inline constexpr std::string_view kConfigFileName = "config.json";

// A larger config.json is not read: the five settings fit in a few
// kilobytes, so anything near this size is not a configuration.
inline constexpr std::size_t kMaxConfigFileBytes = std::size_t{1} << 20;

// The bytes of a small configuration file (at most kMaxConfigFileBytes),
// opened without blocking: a FIFO or anything else that is not a regular
// file under the name is refused, never waited on. None without a line when
// the file does not exist; none with "[config] cannot read <path>: <why>"
// in `log` for any other failure.
std::optional<std::string> read_config_file(const std::filesystem::path& path, std::ostream& log);

struct AuthConfig {
  std::string supabase_url;  // without trailing "/"
  std::string anon_key;      // trimmed
  bool operator==(const AuthConfig&) const = default;
};

struct ServiceConfig {
  std::optional<AuthConfig> auth;  // both members or none
  std::optional<std::string> api_base_url;
  std::optional<std::string> feed_url;
  std::string update_channel = "stable";  // "stable" or "beta"
  bool operator==(const ServiceConfig&) const = default;
};

// What the build supplies where config.json gives nothing; each passes the
// same trimming and URL rule as a configured value. Empty: none.
struct ServiceDefaults {
  std::string feed_url;
  std::string supabase_url;
  std::string anon_key;
  std::string api_base_url;
};

// The defaults this program was built with.
const ServiceDefaults& built_in_service_defaults();

// Reads config.json in `per_user_folder` (none: every member absent),
// writing its refusals and one summary line
// "[config] accounts: …, api: …, updates: … (<channel>)" to `log`.
ServiceConfig read_service_config(const std::optional<std::filesystem::path>& per_user_folder,
                                  const ServiceDefaults& defaults, std::ostream& log);
// The same with the built-in defaults and standard error.
ServiceConfig read_service_config(const std::optional<std::filesystem::path>& per_user_folder);

// The config file's text read as its five settings (before trimming and
// the URL rule); the error is the JSON reader's text.
struct ServiceConfigFile {
  std::optional<std::string> supabase_url;
  std::optional<std::string> supabase_anon_key;
  std::optional<std::string> api_base_url;
  std::optional<std::string> update_url;
  std::optional<std::string> update_channel;
};
ServiceConfigFile service_config_from_text(std::string_view text, std::ostream& log, const std::string& path);

// `value` in double quotes with ", \ and control characters escaped by a
// backslash (\n, \r, \t, \0, else \u{hex}), as the channel line shows it.
std::string quoted_channel(std::string_view value);

}  // namespace vantorel::shell::files
