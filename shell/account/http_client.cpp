/*
 * Sends one blocking HTTP request per call through libcurl, under fixed rules on addresses,
 * headers and answer size. The address and headers are checked before a handle exists, so a
 * refused request opens no connection. During the transfer two callbacks fill a Transfer on the
 * sender's stack, and its flags afterwards tell why a transfer was cut off. Each call has its own
 * handle and state and only reads the shared options, so calls on several threads do not disturb
 * one another.
 */
#include "shell/account/http_client.hpp"

#include <curl/curl.h>

#include <cctype>
#include <mutex>

#include "shell/files/service_url.hpp"
#include "shell/files/test_trust.hpp"

namespace vantorel::shell::account {
namespace {

// libcurl's global set-up must be done before any handle is made and must not be run by two
// threads at once. The constructor calls this, so having a client means that it is done.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Refuses control characters other than tab, above all CR and LF, which would end the header line
// and begin another. Bytes from 128 up pass, so UTF-8 text is accepted. The comparison needs
// unsigned char: as a negative char such a byte would count as below 32.
bool sendable_header_text(std::string_view text) {
  for (unsigned char c : text) {
    if ((c < 32 && c != '\t') || c == 127) return false;
  }
  return true;
}

// What `send` shares with the two callbacks. The request and limit are set before the transfer;
// the flags are read after it, because libcurl reports each stop by a callback only as a general
// write error.
struct Transfer {
  const HttpRequest* request = nullptr;
  std::size_t limit = 0;
  std::size_t received = 0;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  bool over_limit = false;
  bool refused_by_sink = false;
};

// Takes one piece of the body, either into `body` or on to the request's sink. Returning anything
// but the full count ends the transfer.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  // `received` never exceeds `limit`, so the subtraction cannot wrap, as adding first could. With
  // a limit of 1024 and 1000 bytes received, 24 more are accepted and 25 are refused.
  if (n > t.limit - t.received) {
    t.over_limit = true;
    return 0;  // a short count makes libcurl end the transfer with an error
  }
  t.received += n;
  if (t.request->on_chunk) {
    if (!t.request->on_chunk(std::string_view(data, n))) {
      t.refused_by_sink = true;
      return 0;
    }
  } else {
    t.body.append(data, n);
  }
  return n;
}

// libcurl calls this once for each complete header line, line ending included. "Content-Type:
// text/plain\r\n" is kept as "content-type" with the value "text/plain".
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  std::string_view line(data, n);
  // A new status line (an interim 100 answer before the real one) starts
  // the list afresh.
  if (line.starts_with("HTTP/")) {
    t.headers.clear();
    return n;
  }
  const auto colon = line.find(':');
  // The blank line that ends the headers has no colon. It is passed over, but its full count must
  // be returned or the transfer would stop.
  if (colon == std::string_view::npos) return n;
  std::string name(line.substr(0, colon));
  // The inner cast matters: `tolower` on a negative char is undefined.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) value.remove_suffix(1);
  t.headers.emplace_back(std::move(name), std::string(value));
  return n;
}

// The address may carry keys and tokens: https anywhere, http only where
// the bytes never leave this machine.
base::Result<bool, std::string> check_address(std::string_view url) {
  const auto parsed = files::parse_url(url);
  if (!parsed || !parsed->host) return base::Err(std::string("not a usable URL"));
  // The value says whether the host is this machine, which `send` uses to rule out a proxy. False
  // is therefore still a success; a refused address is an error.
  if (parsed->scheme == "https") return files::is_loopback_host(*parsed->host);
  if (parsed->scheme == "http" && files::is_loopback_host(*parsed->host)) return true;
  return base::Err("only https is allowed (http only to this machine): " + parsed->scheme);
}

// Owns the handle and the header list, so every early return in `send` releases both. libcurl does
// not copy the list, so it has to live until the transfer is over.
struct Easy {
  CURL* handle = curl_easy_init();
  curl_slist* headers = nullptr;
  ~Easy() {
    if (headers != nullptr) curl_slist_free_all(headers);
    if (handle != nullptr) curl_easy_cleanup(handle);
  }
};

}  // namespace

HttpClient::HttpClient(HttpClientOptions options) : options_(std::move(options)) { init_curl_once(); }

base::Result<HttpResponse, std::string> HttpClient::send(const HttpRequest& request) const {
  auto loopback = check_address(request.url);
  if (!loopback) return base::Err(loopback.error());
  for (const auto& [name, value] : request.headers) {
    if (!sendable_header_text(name) || !sendable_header_text(value) || name.find(':') != std::string::npos) {
      // The message names the header only if the name itself is printable, and it never shows the
      // value, which may be a key or token.
      return base::Err("the header " + (sendable_header_text(name) ? name : std::string("name")) +
                       " holds a character that cannot be sent");
    }
  }
  Easy easy;
  if (easy.handle == nullptr) return base::Err(std::string("cannot start an HTTP request"));
  CURL* h = easy.handle;
  Transfer transfer;
  transfer.request = &request;
  transfer.limit = options_.max_answer_bytes;
  char error_text[CURL_ERROR_SIZE] = {0};

  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // A 3xx answer comes back to the caller like any other status.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (const auto authorities = files::test_trusted_authorities()) {
    curl_easy_setopt(h, CURLOPT_CAINFO, authorities->c_str());
  }
  // Keeps libcurl from using signals for time-outs, which would not be sound with requests on
  // several threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.total_timeout.count()));
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connect_timeout.count()));
  if (!options_.user_agent.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, options_.user_agent.c_str());
  // Requests to this machine never go through a proxy.
  if (loopback.value()) curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  // This ends a transfer whose announced length is already over the limit; `on_body` counts the
  // bytes that really arrive, for answers that announce none.
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options_.max_answer_bytes));

  if (request.method == "POST") {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    const std::string& body = request.body ? *request.body : std::string();
    // The size must be set before COPYPOSTFIELDS, which copies that many bytes at once. Without it
    // libcurl would measure up to the first NUL.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(h, CURLOPT_COPYPOSTFIELDS, body.c_str());
  } else if (request.method != "GET") {
    // This changes only the method word. It is the body options below that make libcurl send a
    // body.
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (request.body) {
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
      curl_easy_setopt(h, CURLOPT_COPYPOSTFIELDS, request.body->c_str());
    }
  }
  // libcurl adds "Expect: 100-continue" to larger bodies; the services
  // answer at once.
  easy.headers = curl_slist_append(easy.headers, "Expect:");
  for (const auto& [name, value] : request.headers) {
    // In libcurl's header syntax "name;" sends a header with an empty value, while "name:" would
    // leave the header out.
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    easy.headers = curl_slist_append(easy.headers, line.c_str());
  }
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, easy.headers);

  const CURLcode code = curl_easy_perform(h);
  // Our own reasons are checked before the general code, so the caller reads about the size or the
  // sink rather than a failed write.
  if (transfer.over_limit || code == CURLE_FILESIZE_EXCEEDED) {
    return base::Err("the answer is larger than " + std::to_string(options_.max_answer_bytes) + " bytes");
  }
  if (transfer.refused_by_sink) return base::Err(std::string("the answer could not be stored"));
  if (code != CURLE_OK) {
    // libcurl does not fill the buffer for every failure, so the code's standard text stands in.
    std::string text = error_text[0] != '\0' ? std::string(error_text) : std::string(curl_easy_strerror(code));
    return base::Err(std::move(text));
  }
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  HttpResponse response;
  response.status = static_cast<std::uint16_t>(status);
  response.body = std::move(transfer.body);
  response.headers = std::move(transfer.headers);
  return response;
}

std::shared_ptr<HttpClient> new_http_client(std::string_view product_name, std::string_view app_version) {
  HttpClientOptions options;
  options.user_agent = std::string(product_name) + "/" + std::string(app_version);
  return new_http_client(std::move(options));
}

std::shared_ptr<HttpClient> new_http_client(HttpClientOptions options) {
  return std::make_shared<HttpClient>(std::move(options));
}

}  // namespace vantorel::shell::account
