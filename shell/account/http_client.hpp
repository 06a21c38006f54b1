#pragma once
// The one way the shell talks HTTP to outside services: a shared client
// over libcurl easy handles. Every request blocks its thread until the
// answer is read, so callers run it on a pool thread, never on the main
// thread.
//
// What no caller can switch off: TLS certificates and host names are
// always verified; redirects are never followed (a request that carries a
// key or token must not be sent on to another host); plain http is refused
// unless the host is this machine; only http and https are spoken; the
// answer body is bounded.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace vantorel::shell::account {

// An answer body larger than this ends the request as a failure: every
// service answer the shell reads is a small JSON text.
inline constexpr std::size_t kMaxAnswerBytes = std::size_t{1} << 20;

struct HttpClientOptions {
  std::chrono::milliseconds total_timeout{20'000};  // connecting until the body is read
  std::chrono::milliseconds connect_timeout{10'000};
  std::string user_agent;
  std::size_t max_answer_bytes = kMaxAnswerBytes;
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
  // When set, the body arrives here piece by piece instead of in the
  // answer (a download); returning false ends the request as a failure.
  // The size bound still applies.
  std::function<bool(std::string_view chunk)> on_chunk;
};

struct HttpResponse {
  std::uint16_t status = 0;
  std::string body;
  // The answer's headers, names in lower case, in arrival order.
  std::vector<std::pair<std::string, std::string>> headers;
};

class HttpClient {
 public:
  explicit HttpClient(HttpClientOptions options);
  const HttpClientOptions& options() const { return options_; }

  // The answer whatever its status, or why none was read: the URL or a
  // header cannot be sent, the connection, TLS, time-out, or an answer
  // over the bound. Any number of requests may run at once.
  base::Result<HttpResponse, std::string> send(const HttpRequest& request) const;

 private:
  HttpClientOptions options_;
};

// "Vantorel/<version>" with 20 s for the whole exchange and 10 s to
// connect; tests pass shorter times.
std::shared_ptr<HttpClient> new_http_client(std::string_view product_name, std::string_view app_version);
std::shared_ptr<HttpClient> new_http_client(HttpClientOptions options);

}  // namespace vantorel::shell::account
