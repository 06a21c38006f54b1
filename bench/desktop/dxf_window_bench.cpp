// The real program's and its page's memory while a large drawing is
// imported over the control socket, as an assistant imports one: a DXF of
// `count` entities of one kind, each in a cell of its own (12-point splines
// 8 mm wide, circles and arcs of radius 3, lines 6.7 long). Counters, in MB:
// the program's peak above its idle size during the import
// ("desktop_peak_MB", and per byte of the file), the page's peak above its
// idle size until it has drawn the sketch and holds still ("web_peak_MB"),
// what the page holds then ("web_MB"), and the import's time. 32,500
// splines make the largest drawing the import takes.
//
// Needs a display; without one it starts itself again under xvfb-session.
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

namespace {

namespace fs = std::filesystem;
namespace json = vantorel::base::json;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The program of the session running now, ended when the benchmark gives up.
pid_t g_program = 0;

[[noreturn]] void give_up(const std::string& why) {
  std::fprintf(stderr, "dxf_window_bench: %s\n", why.c_str());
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

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// VmRSS of a process in MB; 0 once it is gone.
double resident_megabytes(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0.0;
}

// The resident size of the page's web processes among the program's children.
double web_megabytes(pid_t program) {
  double total = 0.0;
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
    if (parent == program && command.find("WebKitWebProces") != std::string::npos)
      total += resident_megabytes(std::stoi(name));
  }
  return total;
}

// VmHWM of a process in MB (the peak since its last reset).
double peak_megabytes(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0.0;
}

// The page's web processes among the program's children.
std::vector<pid_t> web_processes(pid_t program) {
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

// Starts a new peak of the resident size of `pid` from what it holds now.
void reset_peak(pid_t pid) { std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5"; }

struct Figures {
  double desktop = 0.0;
  double web = 0.0;
};

// The program started with fresh HOME and XDG folders, and one client
// admitted on its control socket.
class Session {
 public:
  explicit Session(const std::string& program) {
    char pattern[] = "/tmp/vantorel-dxf-window-bench-XXXXXX";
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

// A drawing of `count` entities of `kind` ("SPLINE", "CIRCLE", "ARC", "LINE").
std::string generated_drawing(const std::string& kind, int count) {
  std::string out = "0\nSECTION\n2\nENTITIES\n";
  const auto real = [&](int code, double v) { out += std::to_string(code) + "\n" + std::to_string(v) + "\n"; };
  for (int i = 0; i < count; ++i) {
    const double x = 10.0 * (i % 1000), y = 10.0 * (i / 1000);
    out += "0\n" + kind + "\n8\n0\n";
    if (kind == "LINE") {
      real(10, x), real(20, y), real(11, x + 6), real(21, y + 3);
    } else if (kind == "ARC" || kind == "CIRCLE") {
      real(10, x + 4), real(20, y + 4), real(40, 3);
      if (kind == "ARC") real(50, 10), real(51, 200);
    } else {
      out += "70\n8\n71\n3\n";
      for (int j = 0; j < 16; ++j) real(40, j < 4 ? 0 : j >= 12 ? 9 : j - 3);
      for (int j = 0; j < 12; ++j) real(10, x + 8.0 * j / 11), real(20, y + j % 3);
    }
  }
  return out + "0\nENDSEC\n0\nEOF\n";
}

void import_drawing(benchmark::State& state, const std::string& kind) {
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    Session s(VANTOREL_DESKTOP_PROGRAM);
    const Figures idle = s.settled();
    const std::string path = s.temp_folder() + "/drawing.dxf";
    const std::string text = generated_drawing(kind, count);
    std::ofstream(path, std::ios::binary) << text;
    const std::vector<pid_t> webs = web_processes(s.program());
    reset_peak(s.program());
    for (pid_t web : webs) reset_peak(web);
    const auto start = Clock::now();
    s.call("import_dxf", R"({"path":")" + path + R"("})");
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double desktop_peak = peak_megabytes(s.program()) - idle.desktop;
    // Drawn once the page's figure holds still too.
    double last = web_megabytes(s.program());
    wait_until(
        [&] {
          std::this_thread::sleep_for(2s);
          const double now = web_megabytes(s.program());
          const bool still = now - last < 4.0 && last - now < 4.0;
          last = now;
          return still;
        },
        600s, "steady page memory");
    double web_peak = 0.0;
    for (pid_t web : webs) web_peak += peak_megabytes(web);
    const double file_mb = static_cast<double>(text.size()) / (1024.0 * 1024.0);
    state.counters["file_MB"] = file_mb;
    state.counters["desktop_peak_MB"] = desktop_peak;
    state.counters["desktop_peak_per_file_byte_x"] = desktop_peak / file_mb;
    state.counters["web_peak_MB"] = web_peak - idle.web;
    state.counters["web_MB"] = last - idle.web;
    state.counters["import_s"] = seconds;
  }
}

void BM_WindowDxfSplines(benchmark::State& state) { import_drawing(state, "SPLINE"); }
void BM_WindowDxfCircles(benchmark::State& state) { import_drawing(state, "CIRCLE"); }
BENCHMARK(BM_WindowDxfSplines)->Arg(4000)->Arg(32500)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_WindowDxfCircles)->Arg(20000)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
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
    std::fprintf(stderr, "dxf_window_bench needs a display (or scripts/xvfb-session)\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
