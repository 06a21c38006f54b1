/*
 * Fetches an address over libcurl into a string or a file descriptor. fetch_text and
 * download_to_fd each fill a Sink and hand it to perform, which checks the address, sets up the
 * handle and runs the transfer; libcurl calls on_data for the body meanwhile. The Sink is the
 * state those two share: on_data leaves its byte count, the announced size and its own error
 * there, and perform reads them once the transfer returns.
 */
#include "shell/update/transfer.hpp"

#include <curl/curl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "shell/files/service_url.hpp"
#include "shell/files/test_trust.hpp"

namespace vantorel::shell::update {

namespace {

// fetch_text sets `text` and download_to_fd sets `fd`; on_data takes the descriptor only when
// `text` is null.
struct Sink {
  std::string* text = nullptr;  // into memory, or
  int fd = -1;                  // into a file
  std::uint64_t max_bytes = 0;
  std::uint64_t received = 0;
  std::optional<std::uint64_t> total;
  const ChunkCallback* on_chunk = nullptr;
  CURL* curl = nullptr;
  std::string error;
};

std::size_t on_data(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t n = size * count;
  // Returning fewer bytes than given makes libcurl stop the transfer. The test comes before
  // storing, so a chunk that would pass the bound is dropped whole.
  if (sink->received + n > sink->max_bytes) {
    sink->error = "the answer is larger than " + std::to_string(sink->max_bytes) + " bytes";
    return 0;
  }
  // The headers are in by the first chunk, so an announced size over the bound stops the transfer
  // before any of the body is stored. libcurl gives -1 for an unannounced size, and `total` then
  // stays empty.
  if (!sink->total) {
    curl_off_t length = -1;
    if (curl_easy_getinfo(sink->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0) {
      sink->total = static_cast<std::uint64_t>(length);
      if (*sink->total > sink->max_bytes) {
        sink->error = "the announced size " + std::to_string(*sink->total) + " is larger than " +
                      std::to_string(sink->max_bytes) + " bytes";
        return 0;
      }
    }
  }
  if (sink->text) {
    sink->text->append(data, n);
  } else {
    for (std::size_t done = 0; done < n;) {
      const ssize_t w = ::write(sink->fd, data + done, n - done);
      if (w < 0) {
        if (errno == EINTR) continue;
        sink->error = std::string("cannot write the download: ") + std::strerror(errno);
        return 0;
      }
      done += static_cast<std::size_t>(w);
    }
  }
  sink->received += n;
  // The pointer is null for fetch_text, and a caller of download_to_fd may pass an empty function,
  // which would throw if called.
  if (sink->on_chunk && *sink->on_chunk) (*sink->on_chunk)(n, sink->total);
  return n;
}

base::Result<void, std::string> perform(const std::string& url, Sink& sink, std::chrono::milliseconds timeout) {
  if (auto refused = refuse_address(url)) return base::Err(*refused);
  // A static local is initialised once, even with several threads arriving here; a failure is
  // remembered for the life of the process.
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!initialised) return base::Err(std::string("the transfer library cannot start"));
  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return base::Err(std::string("the transfer library cannot start"));
  sink.curl = curl.get();
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "https,http");
  // A release host may send the package from elsewhere, but only over https.
  curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl.get(), CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_SSL_VERIFYHOST, 2L);
  if (const auto authorities = shell::files::test_trusted_authorities()) {
    curl_easy_setopt(curl.get(), CURLOPT_CAINFO, authorities->c_str());
  }
  // Bounds the whole transfer, not just a pause in it.
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_USERAGENT, "Vantorel-updater");
  curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, on_data);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &sink);
  const CURLcode code = curl_easy_perform(curl.get());
  // Looked at first: when on_data stops the transfer, `code` only says that writing failed.
  if (!sink.error.empty()) return base::Err(sink.error);
  if (code != CURLE_OK) return base::Err(std::string(error[0] ? error : curl_easy_strerror(code)));
  long status = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  // The body of an error answer has already reached the sink by now, so a caller of download_to_fd
  // must not use the file's content after an error.
  if (status < 200 || status > 299) return base::Err("the server answered HTTP " + std::to_string(status));
  if (sink.total && *sink.total != sink.received) {
    return base::Err("the download ended after " + std::to_string(sink.received) + " of " +
                     std::to_string(*sink.total) + " bytes");
  }
  return {};
}

}  // namespace

std::optional<std::string> refuse_address(std::string_view url) {
  const auto parsed = shell::files::parse_url(url);
  if (!parsed || !parsed->host) return "\"" + std::string(url) + "\" is not an address";
  if (parsed->scheme == "https") return std::nullopt;
  if (parsed->scheme == "http" && shell::files::is_loopback_host(*parsed->host)) return std::nullopt;
  return "\"" + std::string(url) + "\" is not an https address";
}

base::Result<std::string, std::string> fetch_text(const std::string& url, std::size_t max_bytes,
                                                  std::chrono::milliseconds timeout) {
  std::string text;
  Sink sink;
  sink.text = &text;
  sink.max_bytes = max_bytes;
  if (auto done = perform(url, sink, timeout); !done) return base::Err(done.error());
  return text;
}

base::Result<void, std::string> download_to_fd(const std::string& url, int fd, std::uint64_t max_bytes,
                                               std::chrono::milliseconds timeout, const ChunkCallback& on_chunk) {
  Sink sink;
  sink.fd = fd;
  sink.max_bytes = max_bytes;
  // Borrowing the address is enough, since perform returns before `on_chunk` can go away.
  sink.on_chunk = &on_chunk;
  return perform(url, sink, timeout);
}

}  // namespace vantorel::shell::update
