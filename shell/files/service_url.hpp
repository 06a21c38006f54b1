#pragma once
// Service addresses from the configuration, and the random texts of the
// browser sign-in.
//
// Every URL the shell judges goes through parse_url, one parser (libcurl's)
// with one normal form: scheme and host in lower case, a port equal to the
// scheme's default dropped. Only https, or http to this machine, may carry
// the session's tokens.
#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace vantorel::shell::files {

struct ParsedUrl {
  std::string scheme;               // lower case
  std::optional<std::string> host;  // lower case, IPv6 in brackets; none when empty
  std::optional<std::string> port;  // only when it is not the scheme's default
  bool has_user = false;            // a non-empty user name
  bool has_password = false;
  std::string path;        // "/" when the URL gives none
  std::string normalized;  // the whole URL in the normal form
};

// None for text that is not an absolute URL (a bare host name, spaces or
// control characters, an unreadable port).
std::optional<ParsedUrl> parse_url(std::string_view text);

// localhost in any ASCII case, an IPv4 literal whose first octet is 127,
// or [::1].
bool is_loopback_host(std::string_view host);

// The configured address `value` (trimmed by the caller) without its
// trailing "/"s when it is https, or http to a loopback host; otherwise
// none, and one line on `log`: "[config] ignoring <key>: only https URLs
// are accepted (http only for localhost): <value>".
std::optional<std::string> accept_service_url(std::string_view key, std::string value, std::ostream& log);
std::optional<std::string> accept_service_url(std::string_view key, std::string value);

// `bytes` bytes of the system's random generator in URL-safe base64
// without padding (43 characters for 32 bytes). The generator not
// answering ends the process: a guessable token must never go out.
std::string random_url_token(std::size_t bytes);

}  // namespace vantorel::shell::files
