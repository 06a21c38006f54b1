/*
 * One thread polls a wake pipe, the listening socket and the accepted clients, cuts what arrives
 * into lines, and answers a connection's first line by the hello script and later ones through the
 * responder. Test threads steer it by changing members under the mutex, and write a byte to the
 * pipe where the loop must act at once. The client map belongs to that thread until the destructor
 * has joined it. The constructor has the socket listening and control.json written before the
 * thread starts, so a client may connect as soon as the object exists.
 */
#pragma once
// A stand-in for the desktop program's control server, for tests and the
// benchmark: an AF_UNIX socket and control.json in a fresh 0700 folder
// (socket and file 0600), a scripted hello, scripted replies, and every
// received line recorded. It runs on its own thread and stops by itself
// when destroyed.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fcntl.h>
#include <functional>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "base/json/json.hpp"

namespace vantorel::apps::mcp::control::testing {

enum class HelloScript {
  kAccept,            // ok, protocol 1
  kBadToken,          // refuses every hello: unauthorized
  kProtocol2,         // ok, protocol 2
  kProtocolText,      // ok, "protocol": "1"
  kNoHelloMember,     // {"ok":true}
  kSilent,            // never answers
  kCloseDuringHello,  // closes right after reading the hello
};

class StandIn {
 public:
  // Answers one request line with a reply line (no "\n"), or none to stay
  // silent. The default echoes params as the result.
  using Responder = std::function<std::optional<std::string>(const base::json::Value& request)>;

  explicit StandIn(HelloScript hello = HelloScript::kAccept, bool write_pid = true) : hello_(hello) {
    // mkdtemp() replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/vantorel-mcp-test-XXXXXX";
    folder_ = ::mkdtemp(pattern);
    ::chmod(folder_.c_str(), 0700);
    endpoint_ = folder_ / "control.sock";
    responder_ = [](const base::json::Value& request) -> std::optional<std::string> {
      base::json::Map reply{{"id", *request.find("id")}, {"result", *request.find("params")}};
      return base::json::to_text(base::json::Value(std::move(reply)));
    };
    if (::pipe2(wake_, O_CLOEXEC) != 0) std::abort();
    // Must come before write_control_file(), which uses the endpoint text and the file path set in
    // here.
    listen_socket();
    write_control_file(write_pid ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(::getpid())) : std::nullopt);
    thread_ = std::thread([this] { serve(); });
  }
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;
  // The flag is set before the byte is written, so the woken loop sees it at once instead of after
  // its one-second poll time-out. Descriptors are closed only after the join, when the thread can
  // no longer use them.
  ~StandIn() {
    stop_.store(true);
    const char b = 1;
    [[maybe_unused]] auto n = ::write(wake_[1], &b, 1);
    thread_.join();
    for (auto& [fd, c] : clients_) ::close(fd);
    if (listen_fd_ >= 0) ::close(listen_fd_);
    ::close(wake_[0]);
    ::close(wake_[1]);
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(folder_, ec);
  }

  const std::filesystem::path& control_file() const { return control_file_path_; }
  const std::filesystem::path& folder() const { return folder_; }
  const std::string& endpoint() const { return endpoint_text_; }
  std::string token() const {
    std::lock_guard lock(mutex_);
    return token_;
  }

  void set_responder(Responder r) {
    std::lock_guard lock(mutex_);
    responder_ = std::move(r);
  }
  // Takes effect for hellos read from now on; connections already greeted go on as they were.
  void set_hello(HelloScript h) {
    std::lock_guard lock(mutex_);
    hello_ = h;
  }
  // Rewrites control.json (another pid, none, or raw text).
  void write_control_file(std::optional<std::uint32_t> pid) {
    base::json::Map file{{"version", 1}, {"appVersion", "0.5.2"}, {"endpoint", endpoint_text_}, {"token", token()}};
    if (pid) file.insert_or_assign("pid", *pid);
    write_control_text(base::json::to_pretty_text(base::json::Value(std::move(file))));
  }
  void write_control_text(const std::string& text) {
    // Written under another name and then renamed over the real one in the same folder, so a
    // reader finds either the old or the new file and never half of one.
    const auto tmp = folder_ / "control.json.tmp";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    [[maybe_unused]] auto n = ::write(fd, text.data(), text.size());
    ::close(fd);
    std::filesystem::rename(tmp, control_file_path_);
  }
  // A new token in control.json (the desktop restarted); open connections
  // are closed.
  void restart() {
    {
      std::lock_guard lock(mutex_);
      // The length stays 64 and the token differs from the one before: "aaa..." becomes "f0a...",
      // the next restart gives "f1a...", and the one after that "f0a..." again.
      token_ = "f" + token_.substr(1);
      token_[1] = static_cast<char>(token_[1] == '0' ? '1' : '0');
      close_all_ = true;
    }
    // Outside the lock, because write_control_file() takes the same non-recursive mutex through
    // token().
    write_control_file(static_cast<std::uint32_t>(::getpid()));
    wake();
  }
  // Sends a raw line (with its "\n" added) on the newest connection.
  void send_raw(std::string line) {
    {
      std::lock_guard lock(mutex_);
      // Only queued here: the serving thread does the write, so a raw line can't land in the
      // middle of a reply. It is dropped if the newest connection is gone by then.
      outgoing_.push_back(std::move(line) + "\n");
    }
    wake();
  }

  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // Counts every connection accepted so far, closed ones included, so a reconnect shows as one
  // more.
  int connections() const { return accepted_.load(); }

 private:
  struct Client {
    std::string in;
    bool greeted = false;
  };

  void wake() {
    const char b = 1;
    [[maybe_unused]] auto n = ::write(wake_[1], &b, 1);
  }

  void listen_socket() {
    listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    endpoint_text_ = endpoint_.string();
    // The path is 42 bytes long, well within sun_path, and the zeroed addr supplies its
    // terminator.
    std::memcpy(addr.sun_path, endpoint_text_.data(), endpoint_text_.size());
    if (::bind(listen_fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) std::abort();
    ::chmod(endpoint_text_.c_str(), 0600);
    ::listen(listen_fd_, 16);
    control_file_path_ = folder_ / "control.json";
  }

  static void write_all(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
      // send() may take only part of the data, hence the loop. MSG_NOSIGNAL turns a peer that has
      // hung up into an error return; otherwise SIGPIPE would end the test process.
      const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }

  // Handles one complete line; false closes the connection.
  bool on_line(int fd, Client& c, const std::string& line) {
    HelloScript hello;
    Responder responder;
    std::string token;
    {
      // Everything needed is copied under the lock, so the responder runs without it and may
      // itself call lines() or set_responder() without a deadlock.
      std::lock_guard lock(mutex_);
      lines_.push_back(line);
      hello = hello_;
      responder = responder_;
      token = token_;
    }
    if (!c.greeted) {
      // Set whatever the answer will be, so a second hello on the same connection is treated as a
      // request and, having no id, gets no reply.
      c.greeted = true;
      auto v = base::json::parse(line);
      const base::json::Value* sent = v ? v.value().find("hello") : nullptr;
      const base::json::Value* t = sent ? sent->find("token") : nullptr;
      const bool token_ok = t != nullptr && t->is_string() && t->as_string() == token;
      switch (hello) {
        case HelloScript::kSilent: return true;
        case HelloScript::kCloseDuringHello: return false;
        case HelloScript::kProtocol2: write_all(fd, R"({"hello":{"ok":true,"protocol":2}})" "\n"); return true;
        case HelloScript::kProtocolText: write_all(fd, R"({"hello":{"ok":true,"protocol":"1"}})" "\n"); return true;
        case HelloScript::kNoHelloMember: write_all(fd, R"({"ok":true})" "\n"); return true;
        case HelloScript::kBadToken:
        case HelloScript::kAccept: break;
      }
      // Only kBadToken and kAccept get here; the scripts above answer without regard to the token.
      if (hello == HelloScript::kBadToken || !token_ok) {
        write_all(fd, R"({"hello":{"ok":false,"error":{"code":"unauthorized","message":"invalid token"}}})" "\n");
        return true;
      }
      write_all(fd, R"({"hello":{"ok":true,"protocol":1,"appVersion":"0.5.2","kernel":"vantorel-kernel 1"}})" "\n");
      return true;
    }
    auto request = base::json::parse(line);
    // Lines that can't be answered are recorded but leave the connection open. The default
    // responder relies on this check, as it dereferences the id.
    if (!request || !request.value().is_object() || !request.value().find("id")) return true;
    if (auto reply = responder(request.value())) write_all(fd, *reply + "\n");
    return true;
  }

  void serve() {
    int newest = -1;
    while (!stop_.load()) {
      // Rebuilt on each pass because clients come and go: index 0 is the wake pipe, 1 the
      // listening socket, and clients start at 2.
      std::vector<pollfd> fds{{wake_[0], POLLIN, 0}, {listen_fd_, POLLIN, 0}};
      for (auto& [fd, c] : clients_) fds.push_back({fd, POLLIN, 0});
      if (::poll(fds.data(), fds.size(), 1000) < 0) continue;
      if (fds[0].revents != 0) {
        char buf[64];
        [[maybe_unused]] auto n = ::read(wake_[0], buf, sizeof buf);
      }
      std::vector<std::string> out;
      bool close_all = false;
      {
        std::lock_guard lock(mutex_);
        // Taken out under the lock and written after it, so a slow socket doesn't hold up the test
        // threads.
        out.swap(outgoing_);
        close_all = std::exchange(close_all_, false);
      }
      if (close_all) {
        for (auto& [fd, c] : clients_) ::close(fd);
        clients_.clear();
        newest = -1;
        // The pass starts over because fds still names the descriptors just closed. Raw lines
        // taken in this pass are dropped.
        continue;
      }
      for (const std::string& line : out) {
        if (newest >= 0) write_all(newest, line);
      }
      if (fds[1].revents & POLLIN) {
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
          // The new client isn't in fds yet, so its first bytes are read on the next pass.
          clients_[fd] = Client{};
          newest = fd;
          accepted_.fetch_add(1);
        }
      }
      for (std::size_t i = 2; i < fds.size(); ++i) {
        if (fds[i].revents == 0) continue;
        const int fd = fds[i].fd;
        Client& c = clients_[fd];
        char buf[65536];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        bool keep = n > 0;
        if (keep) c.in.append(buf, static_cast<std::size_t>(n));
        // One read may bring several lines or part of one: a complete line is cut off and handled,
        // and an unfinished tail waits in c.in for the next read. Once on_line() returns false,
        // the remaining lines are not handled.
        for (std::size_t lf; keep && (lf = c.in.find('\n')) != std::string::npos;) {
          const std::string line = c.in.substr(0, lf);
          c.in.erase(0, lf + 1);
          keep = on_line(fd, c, line);
        }
        if (!keep) {
          ::close(fd);
          // Ends the life of c, so nothing below may use it.
          clients_.erase(fd);
          if (newest == fd) newest = -1;
        }
      }
    }
  }

  std::filesystem::path folder_;
  std::filesystem::path endpoint_;
  std::string endpoint_text_;
  std::filesystem::path control_file_path_;
  int listen_fd_ = -1;
  int wake_[2] = {-1, -1};
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::thread thread_;
  std::map<int, Client> clients_;  // serve() only

  // Guards the members below, which test threads and serve() share.
  mutable std::mutex mutex_;
  HelloScript hello_;
  std::string token_ = std::string(64, 'a');
  Responder responder_;
  std::vector<std::string> lines_;
  std::vector<std::string> outgoing_;
  bool close_all_ = false;
};

}  // namespace vantorel::apps::mcp::control::testing
