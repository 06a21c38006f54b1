// The real program driven over its control socket for the window
// benchmarks: started with fresh HOME and XDG folders, its resident size and
// its page's web processes' read from /proc, and the benchmark started again
// under xvfb-session where there is no display.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/json/json.hpp"

extern char** environ;

namespace vantorel::bench::window {

namespace fs = std::filesystem;
namespace json = vantorel::base::json;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The benchmark's name for its messages, and the program of the session
// running now, ended when the benchmark gives up.
inline const char* g_bench_name = "window bench";
inline pid_t g_program = 0;

[[noreturn]] inline void give_up(const std::string& why) {
  std::fprintf(stderr, "%s: %s\n", g_bench_name, why.c_str());
  if (g_program > 0) ::kill(g_program, SIGKILL);
  std::exit(1);
}

template <class F>
void wait_until(F done, std::chrono::seconds limit, const char* what) {
  const auto deadline = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > deadline) give_up(std::string("no ") + what + " within " + std::to_string(limit.count()) + " s");
    std::this_thread::sleep_for(100ms);
  }
}

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// VmRSS of a process in MB; 0 once it is gone.
inline double resident_megabytes(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0.0;
}

// VmHWM of a process in MB (the peak since its last reset).
inline double peak_megabytes(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0.0;
}

// Starts a new peak of the resident size of `pid` from what it holds now.
inline void reset_peak(pid_t pid) { std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5"; }

// The page's web processes among the program's children.
inline std::vector<pid_t> web_processes(pid_t program) {
  std::vector<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "status");
    std::string line, command;
    pid_t parent = 0;
    while (std::getline(in, line)) {
      if (line.rfind("Name:", 0) == 0) command = line.substr(5);
      if (line.rfind("PPid:", 0) == 0) parent = std::stoi(line.substr(5));
    }
    if (parent == program && command.find("WebKitWebProces") != std::string::npos) found.push_back(std::stoi(name));
  }
  return found;
}

// The resident size of the page's web processes.
inline double web_megabytes(pid_t program) {
  double total = 0.0;
  for (pid_t web : web_processes(program)) total += resident_megabytes(web);
  return total;
}

struct Figures {
  double desktop = 0.0;
  double web = 0.0;
};

// The program started with fresh HOME and XDG folders, and one client
// admitted on its control socket.
class Session {
 public:
  explicit Session(const std::string& program) {
    char pattern[] = "/tmp/vantorel-window-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) give_up("no temporary folder");
    root_ = pattern;
    fs::create_directories(root_ / "run");
    fs::permissions(root_ / "run", fs::perms::owner_all);
    // The caller's environment with the program's folders of its own.
    std::vector<std::string> env = {"HOME=" + root_.string(), "XDG_CONFIG_HOME=" + (root_ / "config").string(),
                                    "XDG_RUNTIME_DIR=" + (root_ / "run").string()};
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string_view entry(*e);
      if (!entry.starts_with("HOME=") && !entry.starts_with("XDG_CONFIG_HOME=") &&
          !entry.starts_with("XDG_RUNTIME_DIR="))
        env.emplace_back(entry);
    }
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = (root_ / "program.log").string();
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::string path = program;
    char* argv[] = {path.data(), nullptr};
    if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, envp.data()) != 0) give_up("the program did not start");
    posix_spawn_file_actions_destroy(&actions);
    g_program = pid_;

    const fs::path control = root_ / "config" / "com.vantorel.desktop" / "control.json";
    json::Value cfg;
    wait_until(
        [&] {
          auto parsed = json::parse(read_file(control));
          if (!parsed || !parsed.value().is_object() || !parsed.value().find("endpoint")) return false;
          cfg = std::move(parsed).value();
          return true;
        },
        120s, "control.json");
    const std::string endpoint = cfg.find("endpoint")->as_string();
    wait_until([&] { return fs::exists(endpoint); }, 10s, "control socket");
    socket_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    endpoint.copy(address.sun_path, sizeof address.sun_path - 1);
    if (::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) give_up("no connection");
    send(R"({"hello":{"client":"vantorel-mcp","token":")" + cfg.find("token")->as_string() +
         R"(","aiClient":{"name":"bench"}}})");
    (void)line();
    wait_until(
        [&] {
          const json::Value status = call("status", "{}");
          const json::Value* ready = status.find("uiReady");
          return ready != nullptr && ready->is_bool() && ready->as_bool();
        },
        120s, "ready page");
  }

  ~Session() {
    if (socket_ >= 0) ::close(socket_);
    ::kill(pid_, SIGTERM);
    const auto deadline = Clock::now() + 30s;
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (Clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(50ms);
    }
    g_program = 0;
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // The result of a request; gives up on an error.
  json::Value call(const std::string& method, const std::string& params) {
    send(R"({"id":)" + std::to_string(++id_) + R"(,"method":")" + method + R"(","params":)" + params + "}");
    auto answer = json::parse(line());
    if (!answer || !answer.value().is_object()) give_up(method + ": no answer");
    const json::Value* result = answer.value().find("result");
    if (result == nullptr) give_up(method + ": " + json::to_text(answer.value()).substr(0, 300));
    return *result;
  }

  // The last revision the page says it shows of the part named `name`.
  std::uint64_t shown_revision(const std::string& name) const {
    const std::string log = read_file(root_ / "program.log");
    const std::string marker = name + " rebuilt (revision ";
    const auto at = log.rfind(marker);
    return at == std::string::npos ? 0 : std::strtoull(log.c_str() + at + marker.size(), nullptr, 10);
  }

  // Both figures once the program's holds still: two readings half a
  // second apart within 1 MB of each other.
  Figures settled() const {
    double last = resident_megabytes(pid_);
    wait_until(
        [&] {
          std::this_thread::sleep_for(500ms);
          const double now = resident_megabytes(pid_);
          const bool still = now - last < 1.0 && last - now < 1.0;
          last = now;
          return still;
        },
        60s, "steady memory");
    return {last, web_megabytes(pid_)};
  }

  std::string temp_folder() const { return root_.string(); }
  pid_t program() const { return pid_; }

 private:
  void send(const std::string& text) {
    const std::string out = text + "\n";
    for (std::size_t sent = 0; sent < out.size();) {
      const ssize_t n = ::write(socket_, out.data() + sent, out.size() - sent);
      if (n <= 0) give_up("the control socket closed");
      sent += static_cast<std::size_t>(n);
    }
  }
  std::string line() {
    for (;;) {
      if (const auto end = buffer_.find('\n'); end != std::string::npos) {
        std::string out = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return out;
      }
      char chunk[65536];
      const ssize_t n = ::read(socket_, chunk, sizeof chunk);
      if (n <= 0) give_up("the control socket closed");
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  fs::path root_;
  pid_t pid_ = 0;
  int socket_ = -1;
  std::uint64_t id_ = 0;
  std::string buffer_;
};

// Runs the benchmarks, first starting this program again under
// xvfb-session when there is no display.
inline int run_with_display(int argc, char** argv) {
  if (std::getenv("DISPLAY") == nullptr) {
    // The window's smallest size needs a screen larger than the server's default.
    std::vector<char*> again = {const_cast<char*>(VANTOREL_XVFB_SESSION), const_cast<char*>("-s"),
                                const_cast<char*>("-screen 0 1600x1000x24")};
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
      self[n] = '\0';
      again.push_back(self);
      for (int i = 1; i < argc; ++i) again.push_back(argv[i]);
      again.push_back(nullptr);
      execv(again[0], again.data());
    }
    std::fprintf(stderr, "%s needs a display (or scripts/xvfb-session)\n", g_bench_name);
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace vantorel::bench::window
