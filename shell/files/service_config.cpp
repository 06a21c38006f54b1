/*
 * Turns config.json and the build's defaults into one ServiceConfig. The file's bytes are read
 * under a size limit, parsed into optional texts, then trimmed and judged one setting at a time. A
 * missing, unreadable or invalid file does not stop the start: its settings count as absent and
 * the defaults take over. Refusals are logged as they are met, with one summary line at the end.
 */
#include "shell/files/service_config.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "base/json/json.hpp"
#include "base/json/mapping.hpp"
#include "shell/files/service_url.hpp"
#include "shell/files/unicode_text.hpp"

#ifndef VANTOREL_DEFAULT_FEED_URL
// Each #ifndef lets a value defined by the build win over the one written here.
#define VANTOREL_DEFAULT_FEED_URL ""
#endif
#ifndef VANTOREL_SUPABASE_URL
#define VANTOREL_SUPABASE_URL ""
#endif
#ifndef VANTOREL_SUPABASE_ANON_KEY
#define VANTOREL_SUPABASE_ANON_KEY ""
#endif
#ifndef VANTOREL_API_BASE_URL
#define VANTOREL_API_BASE_URL ""
#endif

namespace vantorel::base::json {

template <>
struct Mapping<shell::files::ServiceConfigFile> : RecordMapping<shell::files::ServiceConfigFile> {
  static const Record<shell::files::ServiceConfigFile>& record() {
    using F = shell::files::ServiceConfigFile;
    static const auto r = Record<F>("ServiceConfigFile")
                              .field("supabaseUrl", &F::supabase_url, kDefault)
                              .field("supabaseAnonKey", &F::supabase_anon_key, kDefault)
                              .field("apiBaseUrl", &F::api_base_url, kDefault)
                              .field("updateUrl", &F::update_url, kDefault)
                              .field("updateChannel", &F::update_channel, kDefault);
    return r;
  }
};

}  // namespace vantorel::base::json

namespace vantorel::shell::files {

// Opens first and then checks the open descriptor, so the type and size tested belong to the very
// file that is read, even if the name is replaced meanwhile.
std::optional<std::string> read_config_file(const std::filesystem::path& path, std::ostream& log) {
  const auto refuse = [&](const std::string& why) -> std::optional<std::string> {
    log << "[config] cannot read " << path.string() << ": " << why << "\n";
    return std::nullopt;
  };
  // Not blocking on open: a FIFO under the name is refused, never waited on.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    // Having no configuration file is a normal state, so it leaves no line in the log.
    if (errno == ENOENT) return std::nullopt;
    return refuse(std::strerror(errno));
  }
  // Closes the descriptor on each return below. It is made after the check for a failed open, so
  // it never holds a negative number.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return refuse(std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return refuse("not a regular file");
  const std::string too_large = "the file is larger than " + std::to_string(kMaxConfigFileBytes) + " bytes";
  if (static_cast<std::uintmax_t>(st.st_size) > kMaxConfigFileBytes) return refuse(too_large);
  std::string bytes;
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    // A signal that interrupts the read is no failure; the same read is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return refuse(std::strerror(errno));
    if (n == 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
    // The size from fstat may be out of date by now. This check keeps the text from passing the
    // limit by more than one buffer of 8192 bytes.
    if (bytes.size() > kMaxConfigFileBytes) return refuse(too_large);  // grew while we read
  }
  return bytes;
}

namespace {

// Both paths begin with "/" because they are appended to an address whose trailing slashes were
// already removed.
constexpr std::string_view kStableFeedPath = "/storage/v1/object/public/releases/latest.json";
constexpr std::string_view kBetaFeedPath = "/storage/v1/object/public/releases/beta/latest.json";


// Trimmed and not blank, or none.
std::optional<std::string> present(const std::optional<std::string>& value) {
  // An absent value and one of white space alone count the same, so "   " in the file lets the
  // default apply.
  if (!value) return std::nullopt;
  const std::string_view trimmed = trim_unicode_white_space(*value);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::optional<std::string> service_url(std::string_view key, const std::optional<std::string>& value,
                                       std::ostream& log) {
  auto trimmed = present(value);
  if (!trimmed) return std::nullopt;
  return accept_service_url(key, std::move(*trimmed), log);
}

// The configured value, else the build's default; each through the rule.
std::optional<std::string> with_default(std::string_view key, const std::optional<std::string>& configured,
                                        const std::string& fallback, std::ostream& log) {
  // The choice depends on whether a value is given, not on whether it is accepted: a configured
  // address that the rule refuses yields none, and the default is not tried.
  if (present(configured)) return service_url(key, configured, log);
  return service_url(key, fallback, log);
}

// Surrounding space and ASCII case do not matter: " Beta " becomes "Beta", then "beta". An unknown
// name is logged with its own capitals and falls back to "stable".
std::string channel_of(const std::optional<std::string>& value, std::ostream& log) {
  auto trimmed = present(value);
  if (!trimmed) return "stable";
  std::string lower = *trimmed;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lower == "stable" || lower == "beta") return lower;
  log << "[config] ignoring updateChannel " << quoted_channel(*trimmed) << " (use \"stable\" or \"beta\")\n";
  return "stable";
}

}  // namespace

const ServiceDefaults& built_in_service_defaults() {
  // The values are matched to the members of ServiceDefaults by position, feed first, so
  // reordering that struct means reordering this list.
  static const ServiceDefaults defaults{VANTOREL_DEFAULT_FEED_URL, VANTOREL_SUPABASE_URL, VANTOREL_SUPABASE_ANON_KEY,
                                        VANTOREL_API_BASE_URL};
  return defaults;
}

std::string quoted_channel(std::string_view value) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char ch : value) {
    // Where char is signed, a byte such as 0xc3 would be negative and pass for a control character
    // below 0x20.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += "\\u{";
          if (c >= 0x10) out += kHex[c >> 4];
          out += kHex[c & 0xf];
          out += "}";
        } else {
          out += ch;
        }
    }
  }
  return out + "\"";
}

ServiceConfigFile service_config_from_text(std::string_view text, std::ostream& log, const std::string& path) {
  auto read = base::json::from_text<ServiceConfigFile>(text);
  if (read) return std::move(read).value();
  log << "[config] " << path << ": invalid " << kConfigFileName << ": " << read.error().message << "\n";
  return {};
}

// Settings are resolved in an order that later steps rely on: the accounts and the channel must be
// known before the feed address can be derived from them.
ServiceConfig read_service_config(const std::optional<std::filesystem::path>& per_user_folder,
                                  const ServiceDefaults& defaults, std::ostream& log) {
  ServiceConfigFile file;
  if (per_user_folder) {
    const std::filesystem::path path = *per_user_folder / kConfigFileName;
    if (auto text = read_config_file(path, log)) file = service_config_from_text(*text, log, path.string());
  }
  ServiceConfig config;
  const auto supabase_url = with_default("supabaseUrl", file.supabase_url, defaults.supabase_url, log);
  // The key is no URL, so it is only trimmed and never goes through the address rule.
  auto anon_key = present(file.supabase_anon_key);
  if (!anon_key) anon_key = present(defaults.anon_key);
  // An address without a key, or a key without an address, leaves the accounts unconfigured.
  if (supabase_url && anon_key) config.auth = AuthConfig{*supabase_url, *anon_key};
  config.api_base_url = with_default("apiBaseUrl", file.api_base_url, defaults.api_base_url, log);
  config.update_channel = channel_of(file.update_channel, log);
  config.feed_url = service_url("updateUrl", file.update_url, log);
  if (!config.feed_url) config.feed_url = service_url("updateUrl", defaults.feed_url, log);
  if (!config.feed_url && config.auth) {
    config.feed_url = config.auth->supabase_url +
                      std::string(config.update_channel == "beta" ? kBetaFeedPath : kStableFeedPath);
  }
  // For the accounts just their state is written, which keeps the key out of the log.
  log << "[config] accounts: " << (config.auth ? "configured" : "not configured")
      << ", api: " << config.api_base_url.value_or("not configured") << ", updates: " << config.feed_url.value_or("off")
      << " (" << config.update_channel << ")\n";
  return config;
}

ServiceConfig read_service_config(const std::optional<std::filesystem::path>& per_user_folder) {
  return read_service_config(per_user_folder, built_in_service_defaults(), std::cerr);
}

}  // namespace vantorel::shell::files
