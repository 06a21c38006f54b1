/*
 * Runs an HTTP server on a background thread inside the test process and keeps a list of what it
 * was asked. The constructor returns once the server is running, so a test can use the address at
 * once. A request is recorded first and then answered by the script found at that moment. Handlers
 * and test calls meet in the request list and the script map, both guarded by one mutex.
 */
#pragma once
// A stand-in for the hosted account service and the online API, for tests
// only: a real HTTP server on 127.0.0.1 with a port of its own, started
// per test. Each path answers by a script the test installs (status, body,
// a delay); every request is recorded with its headers and body. A path
// without a script answers 404.
#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vantorel::shell::account::testing {

class FakeService {
 public:
  struct Seen {
    std::string method;
    std::string path;
    std::string query;  // "grant_type=pkce", "scope=local", ...
    std::multimap<std::string, std::string> headers;  // names as sent
    std::string body;

    bool has_header(const std::string& name) const { return find_header(name) != nullptr; }
    std::string header(const std::string& name) const {
      const std::string* v = find_header(name);
      return v ? *v : std::string();
    }
    // Names match without regard to case, as HTTP header names do. The lengths are compared first
    // because std::equal reads as many characters from the second name as the first one has. The
    // pointer leads into this Seen and lives no longer than it.
    const std::string* find_header(const std::string& name) const {
      for (const auto& [k, v] : headers) {
        if (k.size() == name.size() &&
            std::equal(k.begin(), k.end(), name.begin(), [](char a, char b) {
              return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            })) {
          return &v;
        }
      }
      return nullptr;
    }
  };
  struct Answer {
    // The defaults and the conversion from int let a script return a bare status: 204 gives an
    // empty body, no delay and no extra headers.
    Answer(int status_ = 200, std::string body_ = {}, std::chrono::milliseconds delay_ = {},
           std::vector<std::pair<std::string, std::string>> headers_ = {})
        : status(status_), body(std::move(body_)), delay(delay_), headers(std::move(headers_)) {}
    int status;
    std::string body;
    std::chrono::milliseconds delay;
    std::vector<std::pair<std::string, std::string>> headers;
  };
  using Script = std::function<Answer(const Seen&)>;

  FakeService() {
    const auto handle = [this](const httplib::Request& req, httplib::Response& res) {
      Seen seen;
      seen.method = req.method;
      seen.path = req.path;
      // Rebuilt from the parsed parameters, so it is not the raw text of the address.
      for (const auto& [k, v] : req.params) {
        if (!seen.query.empty()) seen.query += "&";
        seen.query += k + "=" + v;
      }
      for (const auto& [k, v] : req.headers) seen.headers.emplace(k, v);
      seen.body = req.body;
      Script script;
      {
        // The script is copied out and run after the lock is released, so a slow one does not hold
        // up other requests and a script may itself call on() or seen().
        std::lock_guard lock(mutex_);
        seen_.push_back(seen);
        if (auto it = scripts_.find(req.path); it != scripts_.end()) script = it->second;
      }
      cv_.notify_all();
      Answer answer = script ? script(seen) : Answer{404, R"({"message":"no such path"})"};
      // The request is already recorded here, so wait_for can return while the answer is still
      // held back.
      if (answer.delay.count() > 0) std::this_thread::sleep_for(answer.delay);
      res.status = answer.status;
      for (const auto& [k, v] : answer.headers) res.set_header(k, v);
      res.set_content(answer.body, "application/json");
    };
    server_.Get(".*", handle);
    server_.Post(".*", handle);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~FakeService() {
    // stop() makes listen_after_bind return, and the join keeps the members alive until the thread
    // has left them.
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }

  void on(const std::string& path, Script script) {
    std::lock_guard lock(mutex_);
    scripts_[path] = std::move(script);
  }
  void answer(const std::string& path, int status, std::string body) {
    on(path, [status, body = std::move(body)](const Seen&) { return Answer{status, body}; });
  }

  std::vector<Seen> seen(const std::string& path) const {
    std::lock_guard lock(mutex_);
    std::vector<Seen> out;
    for (const Seen& s : seen_) {
      if (s.path == path) out.push_back(s);
    }
    return out;
  }
  std::size_t count(const std::string& path) const { return seen(path).size(); }
  // Waits until `path` has been asked `n` times; false after `limit`.
  bool wait_for(const std::string& path, std::size_t n,
                std::chrono::milliseconds limit = std::chrono::milliseconds(10'000)) const {
    std::unique_lock lock(mutex_);
    // The predicate is tested before the first wait, so earlier requests count too: with two
    // recorded, n = 2 returns true at once.
    return cv_.wait_for(lock, limit, [&] {
      std::size_t c = 0;
      for (const Seen& s : seen_) c += s.path == path ? 1 : 0;
      return c >= n;
    });
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  std::map<std::string, Script> scripts_;
  std::vector<Seen> seen_;
};

}  // namespace vantorel::shell::account::testing
