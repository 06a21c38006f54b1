/*
 * Parses addresses with libcurl, decides which of them may be used as services, and draws random
 * tokens from the system. accept_service_url strips trailing slashes, has parse_url take the text
 * apart and asks is_loopback_host about plain http. It returns the stripped text, not the normal
 * form, so the case of the host is kept.
 */
#include "shell/files/service_url.hpp"

#include <curl/curl.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <vector>

#include "base/codec/base64.hpp"

namespace vantorel::shell::files {
namespace {

// Lets UrlHandle release curl's handle on each early return of parse_url.
struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

// One part of the parsed URL, or none when the URL does not have it.
std::optional<std::string> part(CURLU* url, CURLUPart which, unsigned flags = 0) {
  // curl allocates the text and the caller must give it back with curl_free, so it is copied
  // first.
  char* text = nullptr;
  if (curl_url_get(url, which, &text, flags) != CURLUE_OK || text == nullptr) return std::nullopt;
  std::string out(text);
  curl_free(text);
  return out;
}

std::string lower_ascii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool all_digits(std::string_view text) {
  // Without this an empty octet, as in "127..0.1", would pass as a number.
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

std::optional<ParsedUrl> parse_url(std::string_view text) {
  // curl_url_set reads a C string: an inner NUL would cut the text short.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  UrlHandle url(curl_url());
  if (!url) return std::nullopt;
  const std::string owned(text);
  // Schemes curl has no handler for (vantorel://) still parse; no scheme is
  // ever guessed, so a bare host name is refused.
  if (curl_url_set(url.get(), CURLUPART_URL, owned.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return std::nullopt;
  }
  ParsedUrl out;
  auto scheme = part(url.get(), CURLUPART_SCHEME);
  if (!scheme) return std::nullopt;
  out.scheme = lower_ascii(*scheme);
  if (auto host = part(url.get(), CURLUPART_HOST); host && !host->empty()) {
    out.host = lower_ascii(*host);
    // The lowered host is written back into the handle because the normal form is read from it
    // further down.
    if (*out.host != *host && curl_url_set(url.get(), CURLUPART_HOST, out.host->c_str(), 0) != CURLUE_OK) {
      return std::nullopt;
    }
  }
  // "https://h:443" names the default port; the normal form leaves it out.
  out.port = part(url.get(), CURLUPART_PORT, CURLU_NO_DEFAULT_PORT);
  const auto user = part(url.get(), CURLUPART_USER);
  // An empty user name does not count as one, while a password is reported on its own.
  out.has_user = user && !user->empty();
  out.has_password = part(url.get(), CURLUPART_PASSWORD).has_value();
  out.path = part(url.get(), CURLUPART_PATH).value_or("/");
  auto normalized = part(url.get(), CURLUPART_URL, CURLU_NO_DEFAULT_PORT);
  if (!normalized) return std::nullopt;
  out.normalized = std::move(*normalized);
  return out;
}

bool is_loopback_host(std::string_view host) {
  if (lower_ascii(std::string(host)) == "localhost" || host == "[::1]") return true;
  // Four decimal octets, the first 127.
  std::vector<std::string_view> octets;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = host.find('.', start);
    octets.push_back(host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (octets.size() != 4) return false;
  for (std::string_view octet : octets) {
    if (!all_digits(octet) || octet.size() > 3 || std::atoi(std::string(octet).c_str()) > 255) return false;
  }
  return octets[0] == "127";
}

std::optional<std::string> accept_service_url(std::string_view key, std::string value, std::ostream& log) {
  // The slashes are cut from a copy, so a refusal shows the address as it was given.
  std::string trimmed = value;
  while (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
  if (const auto url = parse_url(trimmed); url && url->host) {
    if (url->scheme == "https" || (url->scheme == "http" && is_loopback_host(*url->host))) return trimmed;
  }
  log << "[config] ignoring " << key << ": only https URLs are accepted (http only for localhost): " << value
      << '\n';
  return std::nullopt;
}

std::optional<std::string> accept_service_url(std::string_view key, std::string value) {
  return accept_service_url(key, std::move(value), std::cerr);
}

std::string random_url_token(std::size_t bytes) {
  std::vector<std::uint8_t> buffer(bytes);
  std::size_t filled = 0;
  // getrandom may deliver fewer bytes than asked for, so the loop goes on after the part already
  // filled.
  while (filled < bytes) {
    const ssize_t n = ::getrandom(buffer.data() + filled, bytes - filled, 0);
    if (n < 0 && errno == EINTR) continue;
    // Zero counts as a failure too, as the loop would otherwise make no progress.
    if (n <= 0) {
      std::fputs("[auth] the system's random generator failed\n", stderr);
      std::abort();
    }
    filled += static_cast<std::size_t>(n);
  }
  return base::codec::base64url_encode_unpadded(buffer);
}

}  // namespace vantorel::shell::files
