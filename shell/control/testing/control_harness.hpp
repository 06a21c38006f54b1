#pragma once
// A control server in a temporary home for tests: own runtime, stand-in
// window, real model store, and a blocking socket client that reads lines
// with a time limit (so a test that waits for a missing line ends).
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/document/store/model_store.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "shell/commands/base/runtime.hpp"
#include "shell/commands/base/shell.hpp"
#include "shell/commands/base/states.hpp"
#include "shell/commands/testing/stand_in_app.hpp"
#include "shell/control/server/control_server.hpp"
#include "shell/files/path_access.hpp"

namespace vantorel::shell::control::testing {

// XDG_RUNTIME_DIR, XDG_CONFIG_HOME and HOME point into a fresh folder for
// the object's life.
class TempHome {
 public:
  TempHome() {
    char name[] = "/tmp/vantorel-control-test-XXXXXX";
    root_ = ::mkdtemp(name);
    for (const char* key : {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "HOME"}) {
      const char* old = std::getenv(key);
      saved_.emplace_back(key, old ? std::optional<std::string>(old) : std::nullopt);
    }
    std::filesystem::create_directories(root_ / "run");
    std::filesystem::create_directories(root_ / "config");
    ::setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    ::setenv("HOME", root_.c_str(), 1);
  }
  ~TempHome() {
    for (const auto& [key, value] : saved_) {
      if (value) {
        ::setenv(key.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(key.c_str());
      }
    }
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path per_user() const { return root_ / "config" / "com.vantorel.desktop"; }
  std::filesystem::path sockets() const { return root_ / "run" / "vantorel"; }

 private:
  std::filesystem::path root_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class LineClient {
 public:
  explicit LineClient(const std::string& path) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), std::min(path.size(), sizeof address.sun_path - 1));
    connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  ~LineClient() { close(); }
  LineClient(const LineClient&) = delete;
  LineClient& operator=(const LineClient&) = delete;

  bool connected() const { return connected_; }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  void shut_write() { ::shutdown(fd_, SHUT_WR); }
  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  bool send_line(std::string_view line) { return send(std::string(line) + "\n"); }
  // The next line without its line feed; none at the end of the stream or
  // after `limit`.
  std::optional<std::string> read_line(std::chrono::milliseconds limit = std::chrono::milliseconds(20'000)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (const auto lf = buffer_.find('\n'); lf != std::string::npos) {
        std::string line = buffer_.substr(0, lf);
        buffer_.erase(0, lf + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      char chunk[65536];
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }
  // True when the server closed the connection within `limit`.
  bool closed_by_server(std::chrono::milliseconds limit = std::chrono::milliseconds(10'000)) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) return false;
    char c;
    // A server that closes with our unread bytes in its buffer resets the
    // connection instead of ending it: both are a close.
    const ssize_t n = ::recv(fd_, &c, 1, MSG_PEEK);
    return n == 0 || (n < 0 && errno == ECONNRESET);
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
  std::string buffer_;
};

// A started server with its shell; stop() and the runtime's shutdown run
// at the end, so nothing outlives the test.
struct ControlHarness {
  explicit ControlHarness(ControlServerOptions options = {}, std::size_t workers = 2)
      : runtime(std::make_unique<commands::Runtime>(workers)) {
    app = std::make_shared<commands::testing::StandInApp>();
    shell.app = app;
    shell.runtime = runtime.get();
    shell.app_version = "1.2.3";
    store = std::make_shared<core::document::ModelStore>(kernel::adapter::make_kernel());
    shell.states.manage(std::make_shared<commands::VantorelState>(commands::VantorelState{store}));
    bridge = std::make_shared<commands::UiBridge>();
    shell.states.manage(bridge);
    paths = std::make_shared<files::PathAccess>();
    shell.states.manage(paths);
    server = ControlServer::start(shell, std::move(options));
  }
  ~ControlHarness() {
    if (server) server->stop();
    runtime->shutdown();
  }

  std::unique_ptr<LineClient> connect() { return std::make_unique<LineClient>(server->endpoint().endpoint); }
  // A connected client past its hello; the hello's reply is read.
  std::unique_ptr<LineClient> admitted(const std::string& ai_client_json = "") {
    auto client = connect();
    std::string hello = R"({"hello":{"client":"test","token":")" + server->endpoint().token + "\"";
    if (!ai_client_json.empty()) hello += R"(,"aiClient":)" + ai_client_json;
    client->send_line(hello + "}}");
    client->read_line();
    return client;
  }

  TempHome home;  // first: the server's files live in it
  std::unique_ptr<commands::Runtime> runtime;
  commands::Shell shell;
  std::shared_ptr<commands::testing::StandInApp> app;
  std::shared_ptr<core::document::ModelStore> store;
  std::shared_ptr<commands::UiBridge> bridge;
  std::shared_ptr<files::PathAccess> paths;
  std::shared_ptr<ControlServer> server;
};

}  // namespace vantorel::shell::control::testing
