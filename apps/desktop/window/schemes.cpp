// The window's two URI schemes: "webshell" serves the embedded interface,
// "kmesh" hands mesh requests to the shell's answerer and finishes them on
// the main thread whenever, and from whichever thread, the answer comes.
#include <atomic>
#include <iostream>

#include "apps/desktop/window/desktop_app_impl.hpp"

namespace vantorel::apps::desktop::window {
namespace {

namespace commands = shell::commands;

// The path of a request for `localhost`, still percent-encoded, or none for
// any other host or a malformed address.
std::optional<std::string> localhost_path(WebKitURISchemeRequest* request) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (uri == nullptr) return std::nullopt;
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_ENCODED, nullptr);
  if (parsed == nullptr) return std::nullopt;
  std::optional<std::string> path;
  const char* host = g_uri_get_host(parsed);
  if (host != nullptr && std::string_view(host) == "localhost" && g_uri_get_userinfo(parsed) == nullptr &&
      g_uri_get_port(parsed) == -1)
    path = g_uri_get_path(parsed);
  // The path was copied into a std::string before this; the pointer GLib returned ends with the
  // parsed address.
  g_uri_unref(parsed);
  return path;
}

// Finishes a request with the whole body in memory. `body` stays the caller's to unref: the stream
// takes a reference of its own.
void finish(WebKitURISchemeRequest* request, int status, GBytes* body, const char* type,
            const std::vector<std::pair<std::string, std::string>>& headers) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, type);
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Once a response carries headers, WebKit takes its type from them, not
  // from set_content_type: without this a stylesheet is refused as untyped.
  soup_message_headers_replace(h, "Content-Type", type);
  // These come after the replace above, which would otherwise drop a Content-Type among them.
  for (const auto& [name, value] : headers) soup_message_headers_append(h, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, h);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// Answers 404 with an empty body. Mesh requests pass their headers along, so that the page may
// read the status across origins.
void not_found(WebKitURISchemeRequest* request, std::vector<std::pair<std::string, std::string>> headers = {}) {
  GBytes* empty = g_bytes_new_static("", 0);
  finish(request, 404, empty, "text/plain", headers);
  g_bytes_unref(empty);
}

// A request without a known method counts as a GET.
bool is_read_method(WebKitURISchemeRequest* request) {
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  return method == nullptr || std::string_view(method) == "GET" || std::string_view(method) == "HEAD";
}

const std::pair<std::string, std::string> kAllowPage{"Access-Control-Allow-Origin",
                                                     std::string(config::kEmbeddedOrigin)};

// The responder of one kmesh request: the first answer wins; one dropped
// unanswered answers 404. The request is finished on the main thread only.
class KmeshResponder final : public commands::SchemeResponder {
 public:
  // Called on the main thread with the request still valid. The reference keeps the request until
  // the answer comes, while the weak queue lets the queue end first. MainRef cannot be copied, so
  // a shared_ptr carries it into the posted work.
  KmeshResponder(std::weak_ptr<bridge::MainQueue> queue, WebKitURISchemeRequest* request)
      : queue_(std::move(queue)), request_(std::make_shared<MainRef<WebKitURISchemeRequest>>(
                                      MainRef<WebKitURISchemeRequest>::ref(request))) {}
  ~KmeshResponder() override {
    // The exchange lets one caller through, even when respond() runs on two threads at once; after
    // an answer this does nothing.
    if (!answered_.exchange(true)) send(commands::SchemeResponse{});
  }
  void respond(commands::SchemeResponse response) override {
    if (!answered_.exchange(true)) send(std::move(response));
  }

 private:
  // With the queue gone nothing is posted and the request stays unfinished; this happens when the
  // window's app has ended before the answer.
  void send(commands::SchemeResponse response) {
    auto queue = queue_.lock();
    if (!queue) return;
    queue->post([request = request_, response = std::move(response)] {
      auto headers = response.headers;
      bool allow_origin = false;
      std::string type = "application/octet-stream";
      for (const auto& [name, value] : headers) {
        // Header names are compared without regard to case, as HTTP does. The page's origin is
        // added only where the answerer set none, because a browser refuses a response with two
        // such headers.
        if (g_ascii_strcasecmp(name.c_str(), "Access-Control-Allow-Origin") == 0) allow_origin = true;
        if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) type = value;
      }
      if (!allow_origin) headers.push_back(kAllowPage);
      // A 404 that does carry a body goes on below and keeps it.
      if (response.status == 404 && !response.body) return not_found(request->get(), headers);
      // The body is shared with whoever made it: WebKit reads it in place.
      GBytes* body = nullptr;
      if (response.body) {
        // The heap copy of the shared_ptr holds the vector until WebKit drops its last reference
        // to the bytes, which may be long after this work has returned.
        auto* keep = new std::shared_ptr<const std::vector<std::uint8_t>>(response.body);
        body = g_bytes_new_with_free_func(
            response.body->data(), response.body->size(),
            [](gpointer p) { delete static_cast<std::shared_ptr<const std::vector<std::uint8_t>>*>(p); }, keep);
      } else {
        body = g_bytes_new_static("", 0);
      }
      finish(request->get(), response.status, body, type.c_str(), headers);
      g_bytes_unref(body);
    });
  }

  std::weak_ptr<bridge::MainQueue> queue_;
  std::shared_ptr<MainRef<WebKitURISchemeRequest>> request_;
  std::atomic<bool> answered_{false};
};

}  // namespace

// Looks the path up among the embedded assets; a foreign host, a method other than GET or HEAD, or
// an unknown path ends in 404.
void DesktopAppGtk::serve_page_request(WebKitURISchemeRequest* request) {
  const auto path = localhost_path(request);
  const auto asset = path && is_read_method(request) ? config::find_asset(*content_.assets, *path) : std::nullopt;
  if (!asset) return not_found(request);
  std::string bytes;
  bytes.reserve(asset->entry->served_size);
  auto served = config::serve_asset(*asset->entry, [&](std::span<const std::uint8_t> piece) {
    bytes.append(reinterpret_cast<const char*>(piece.data()), piece.size());
  });
  // The bytes are collected in full before anything is sent, so a failure halfway can still become
  // a 404.
  if (!served) {
    std::cerr << "[window] " << served.error() << "\n";
    return not_found(request);
  }
  const std::string policy =
      config::served_policy(*content_.assets, content_.config->content_security_policy, asset->entry->path);
  // The string moves to the heap before data() is taken: a short string keeps its characters
  // inside the object, and a pointer taken earlier would not follow the move.
  auto* owned = new std::string(std::move(bytes));
  GBytes* body = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                            [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  const std::string type(asset->mime_type);
  finish(request, 200, body, type.c_str(),
         {{"Content-Security-Policy", policy}, {"X-Content-Type-Options", "nosniff"}});
  g_bytes_unref(body);
}

void DesktopAppGtk::serve_kmesh_request(WebKitURISchemeRequest* request) {
  auto path = localhost_path(request);
  // Made before the checks, so that each early return below drops it and thereby answers 404.
  auto responder = std::make_shared<KmeshResponder>(queue_, request);
  if (!path || !is_read_method(request)) return;  // the responder answers 404 as it goes
  std::shared_ptr<const commands::SchemeHandler> handler;
  {
    // The handler is copied under the lock and called outside it, so a long answer does not hold
    // up set_kmesh_handler().
    std::lock_guard lock(kmesh_lock_);
    handler = kmesh_handler_;
  }
  if (!handler) return;
  std::string_view p = *path;
  // One leading slash goes: "/a/b" reaches the handler as "a/b", still percent-encoded.
  if (!p.empty() && p.front() == '/') p.remove_prefix(1);
  (*handler)(std::string(p), std::move(responder));
}

}  // namespace vantorel::apps::desktop::window
