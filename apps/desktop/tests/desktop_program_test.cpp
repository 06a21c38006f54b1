// The real program under a virtual X server, driven through WebKitWebDriver.
//
// The test starts vantorel-desktop itself with --automation (so it can see
// the exit code) in fresh HOME and XDG folders, and points the driver at the
// program's inspector address. The steps run in order against one running
// program; the last one closes it through the page.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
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

constexpr const char* kProgram = VANTOREL_DESKTOP_PROGRAM;
constexpr const char* kDriver = "/usr/bin/WebKitWebDriver";

int free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

struct Process {
  pid_t pid = -1;
  std::optional<int> status;

  static Process start(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& log) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    std::vector<char*> a, e;
    for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    for (const auto& s : env) e.push_back(const_cast<char*>(s.c_str()));
    e.push_back(nullptr);
    Process p;
    if (posix_spawn(&p.pid, a[0], &actions, nullptr, a.data(), e.data()) != 0) p.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return p;
  }
  // The exit code, once it ended within `wait`; none while it runs.
  std::optional<int> wait_for(std::chrono::milliseconds wait) {
    const auto deadline = Clock::now() + wait;
    while (!status && pid > 0) {
      int s = 0;
      if (::waitpid(pid, &s, WNOHANG) == pid) {
        status = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
        break;
      }
      if (Clock::now() >= deadline) break;
      std::this_thread::sleep_for(20ms);
    }
    return status;
  }
  void stop() {
    if (pid > 0 && !status) {
      ::kill(pid, SIGKILL);
      wait_for(5s);
    }
  }
};

// One HTTP/1.1 exchange on the loopback address, the connection closed after it.
std::optional<std::pair<int, std::string>> http(int port, const std::string& method, const std::string& path,
                                                const std::string& body) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  timeval tv{60, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  if (!body.empty())
    request += "Content-Type: application/json; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  request += "\r\n" + body;
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string answer;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    answer.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  const auto head_end = answer.find("\r\n\r\n");
  if (answer.size() < 12 || head_end == std::string::npos) return std::nullopt;
  const std::string head = answer.substr(0, head_end);
  std::string content = answer.substr(head_end + 4);
  if (head.find("chunked") != std::string::npos) {
    std::string joined;
    size_t at = 0;
    while (at < content.size()) {
      const size_t line_end = content.find("\r\n", at);
      const size_t size = std::stoul(content.substr(at, line_end - at), nullptr, 16);
      if (size == 0) break;
      joined += content.substr(line_end + 2, size);
      at = line_end + 2 + size + 2;
    }
    content = joined;
  }
  return std::make_pair(std::stoi(answer.substr(9, 3)), content);
}

std::string text(const json::Value& v) { return json::to_text(v); }

class DesktopProgram : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/vantorel-desktop-test-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    for (const char* d : {"home", "home/.config", "home/.local/share", "home/.cache", "run"}) fs::create_directories(root_ / d);
    fs::permissions(root_ / "run", fs::perms::owner_all, fs::perm_options::replace);
    env_ = {"HOME=" + (root_ / "home").string(),
            "XDG_CONFIG_HOME=" + (root_ / "home/.config").string(),
            "XDG_DATA_HOME=" + (root_ / "home/.local/share").string(),
            "XDG_CACHE_HOME=" + (root_ / "home/.cache").string(),
            "XDG_RUNTIME_DIR=" + (root_ / "run").string(),
            "PATH=/usr/bin:/bin"};
    for (const char* keep : {"DISPLAY", "XAUTHORITY", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
      if (const char* v = std::getenv(keep)) env_.push_back(std::string(keep) + "=" + v);

    const int inspector = free_port();
    std::vector<std::string> program_env = env_;
    program_env.push_back("WEBKIT_INSPECTOR_SERVER=127.0.0.1:" + std::to_string(inspector));
    program_ = Process::start({kProgram, "--automation"}, program_env, log());
    ASSERT_GT(program_.pid, 0);

    driver_port_ = free_port();
    driver_ = Process::start({kDriver, "--port=" + std::to_string(driver_port_),
                              "--target=127.0.0.1:" + std::to_string(inspector)},
                             env_, root_ / "driver.log");
    ASSERT_GT(driver_.pid, 0);
    // The driver listens at once; the program's inspector once its window is up.
    const auto deadline = Clock::now() + 60s;
    const std::string caps = R"({"capabilities":{"alwaysMatch":{"webkitgtk:browserOptions":{}}}})";
    while (session_.empty() && Clock::now() < deadline) {
      if (auto r = http(driver_port_, "POST", "/session", caps); r && r->first == 200) {
        auto v = json::parse(r->second);
        if (v && v.value().find("value") && v.value().find("value")->find("sessionId"))
          session_ = v.value().find("value")->find("sessionId")->as_string();
      }
      if (session_.empty()) std::this_thread::sleep_for(250ms);
    }
    ASSERT_FALSE(session_.empty()) << "no WebDriver session; program log:\n" << read_log();
  }

  static void TearDownTestSuite() {
    if (!session_.empty()) http(driver_port_, "DELETE", "/session/" + session_, "");
    driver_.stop();
    program_.stop();
    fs::remove_all(root_);
  }

  static fs::path log() { return root_ / "program.log"; }
  static std::string read_log() {
    std::ifstream in(log());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Runs a script body in the page; `done(value)` ends it (the last argument).
  static json::Value run_async(const std::string& body) {
    json::Map request;
    request.insert_or_assign("script", json::Value(body));
    request.insert_or_assign("args", json::Value(json::Value::Array{}));
    auto r = http(driver_port_, "POST", "/session/" + session_ + "/execute/async", json::to_text(json::Value(request)));
    if (!r) return json::Value("no answer from the driver");
    auto v = json::parse(r->second);
    if (!v || !v.value().find("value")) return json::Value("unreadable answer: " + r->second);
    return *v.value().find("value");
  }

  // The answer of a page command: {"ok": value} or {"err": value}.
  static json::Value invoke(const std::string& command, const std::string& args_json) {
    return run_async("const done = arguments[arguments.length - 1];"
                     "window.__VANTOREL_HOST__.invoke(" + text(json::Value(command)) + ", " + args_json +
                     ").then((v) => done({ ok: v }), (e) => done({ err: e }));");
  }

  static json::Value wait_for(const std::string& condition, std::chrono::seconds limit = 30s) {
    const auto deadline = Clock::now() + limit;
    json::Value last;
    while (Clock::now() < deadline) {
      last = run_async("const done = arguments[arguments.length - 1]; done(" + condition + ");");
      if (!last.is_null() && !(last.is_bool() && !last.as_bool())) return last;
      std::this_thread::sleep_for(200ms);
    }
    return last;
  }

  static inline fs::path root_;
  static inline std::vector<std::string> env_;
  static inline Process program_, driver_;
  static inline int driver_port_ = 0;
  static inline std::string session_;
};

TEST_F(DesktopProgram, ThePageLoadsFromTheEmbeddedOriginAndIsReady) {
  auto url = http(driver_port_, "GET", "/session/" + session_ + "/url", "");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->second, R"({"value":"webshell://localhost/index.html"})");
  auto ready = wait_for("[...document.querySelectorAll('footer span')].some((s) => s.textContent.includes('Ready'))");
  EXPECT_TRUE(ready.is_bool() && ready.as_bool()) << text(ready);
  EXPECT_EQ(text(wait_for("document.title")), "\"Vantorel\"");
  // The interface's stylesheet took: a stylesheet served with the wrong
  // type is dropped, and the page then shows a bare viewport.
  auto styled = wait_for("[...document.styleSheets].some((s) => { try { return s.cssRules.length > 0; } catch (e) { return false; } })");
  EXPECT_TRUE(styled.is_bool() && styled.as_bool()) << text(styled);
  // The page reports its errors through log_message as "[ui:error]" lines.
  EXPECT_EQ(read_log().find("[ui:error]"), std::string::npos) << read_log();
}

TEST_F(DesktopProgram, CommandsAnswerThroughTheDispatcher) {
  EXPECT_EQ(text(invoke("backend_info", "{}")), R"({"ok":{"appVersion":"0.5.2","kernel":"vantorel-kernel"}})");
  EXPECT_EQ(text(invoke("nope", "{}")), R"({"err":"Command nope not found"})");
  const json::Value refused = invoke("ui_response", R"({"requestId":-1,"ok":true})");
  ASSERT_TRUE(refused.find("err") && refused.find("err")->is_string()) << text(refused);
  EXPECT_TRUE(refused.find("err")->as_string().starts_with("invalid args `requestId` for command `ui_response`"))
      << text(refused);
  // A granted plugin command without a counterpart here.
  EXPECT_EQ(text(invoke("plugin:path|join", R"({"paths":["a"]})")), R"({"err":"not available on this platform"})");
  EXPECT_EQ(text(invoke("plugin:fs|read_file", "{}")), R"({"err":"plugin:fs|read_file not allowed: no capability grants it"})");
}

TEST_F(DesktopProgram, LargeAnswersReachTheirOwnCallsWhole) {
  // From a megabyte on, an answer reaches the page by another way than a
  // small one; answers of both kinds, sent together, each settle their own
  // call, whole, with text beyond ASCII intact. (A large resolved answer
  // is the part's document of the reopen scenario.)
  const json::Value rejected = run_async(
      "const done = arguments[arguments.length - 1];"
      "const ids = [1 << 20, 100, 3 << 20, (1 << 20) - 200].map((n, i) => '\u00e9\u4e2d' + String(i).repeat(n));"
      "Promise.all(ids.map((id) => window.__VANTOREL_HOST__.invoke('get_model', { modelId: id }).then("
      "  () => 'resolved', (e) => e.code === 'not_found' && e.message === `no open model with id '${id}'`)))"
      ".then(done, (e) => done(String(e)));");
  EXPECT_EQ(text(rejected), "[true,true,true,true]");
}

TEST_F(DesktopProgram, EventsAreTakenInAfterTheCallThatBroughtThemInTheirOrder) {
  // The page's work on an event runs once the delivering call has returned
  // (the call's copies of the payload are let go by then); an unreadable
  // payload is still refused by the call itself, and the call ends once its
  // event has been taken in, each in its turn.
  const json::Value seen = run_async(
      "const done = arguments[arguments.length - 1];"
      "const host = window.__VANTOREL_HOST__, deliver = window.__VANTOREL_HOST_EVENTS__;"
      "const heard = [];"
      "host.listen('vantorel://e2e-probe', (e) => heard.push(e.payload.n)).then(() => {"
      "  const refused = deliver('vantorel://e2e-probe', '{\"n\":');"
      "  const calls = [1, 2, 3].map((n) => deliver('vantorel://e2e-probe', JSON.stringify({ n })));"
      "  const atReturn = heard.length;"
      "  const atEnds = calls.map((c) => Promise.resolve(c).then((taken) => [taken, heard.slice()]));"
      "  Promise.all(atEnds).then((ends) => done({ refused, atReturn, ends }), (e) => done(String(e)));"
      "});");
  EXPECT_EQ(text(seen), R"({"atReturn":0,"ends":[[true,[1]],[true,[1,2]],[true,[1,2,3]]],"refused":false})");
}

TEST_F(DesktopProgram, OutsideScriptsAndPagesAreRefused) {
  const json::Value blocked = run_async(
      "const done = arguments[arguments.length - 1];"
      "document.addEventListener('securitypolicyviolation', (e) => done(e.blockedURI), { once: true });"
      "const s = document.createElement('script'); s.src = 'http://example.invalid/x.js'; document.head.append(s);");
  EXPECT_EQ(text(blocked), "\"http://example.invalid/x.js\"");
  run_async("const done = arguments[arguments.length - 1]; window.location.href = 'http://example.invalid/'; done(null);");
  const auto deadline = Clock::now() + 30s;
  while (read_log().find("[window] refused to leave the interface for http://example.invalid/") == std::string::npos &&
         Clock::now() < deadline)
    std::this_thread::sleep_for(50ms);
  auto url = http(driver_port_, "GET", "/session/" + session_ + "/url", "");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->second, R"({"value":"webshell://localhost/index.html"})");
  EXPECT_NE(read_log().find("[window] refused to leave the interface for http://example.invalid/"), std::string::npos);
}

TEST_F(DesktopProgram, MeshRequestsReachTheShellAcrossOrigins) {
  // No mesh answerer is installed yet: the request comes back 404, with
  // the page's origin allowed (otherwise the fetch itself would fail).
  const json::Value status = run_async(
      "const done = arguments[arguments.length - 1];"
      "fetch('kmesh://localhost/' + encodeURIComponent('m1/body 0.kdm')).then((r) => done(r.status), (e) => done(String(e)));");
  EXPECT_EQ(text(status), "404");
}

// The variables a process was started with, "NAME=value" each.
std::vector<std::string> started_with(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  std::vector<std::string> out;
  for (std::string entry; std::getline(in, entry, '\0');) out.push_back(entry);
  return out;
}

bool names(const std::vector<std::string>& environment, const std::string& name) {
  for (const auto& e : environment)
    if (e.starts_with(name + "=")) return true;
  return false;
}

// The processes whose parent is `pid`, with their command names.
std::vector<std::pair<pid_t, std::string>> children_of(pid_t pid) {
  std::vector<std::pair<pid_t, std::string>> out;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    std::string state;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent == pid) out.emplace_back(std::stoi(name), stat.substr(open + 1, close - open - 1));
  }
  return out;
}

TEST_F(DesktopProgram, WebKitRunsOnTheSystemAllocatorInTheProgramAndOnItsOwnInThePage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the program keeps WebKit's allocator under the sanitizer";
#endif
  // The program started again on WebKit's switch (what it was started with
  // shows it); the page's process, started later, was not given it.
  EXPECT_TRUE(names(started_with(program_.pid), "Malloc")) << "the program did not start on the system allocator";
  bool page = false;
  for (const auto& [child, command] : children_of(program_.pid)) {
    if (!command.starts_with("WebKit")) continue;
    page = page || command.starts_with("WebKitWebProces");
    const auto environment = started_with(child);
    EXPECT_FALSE(names(environment, "Malloc")) << command << " inherited the program's allocator switch";
    EXPECT_FALSE(names(environment, "VANTOREL_SYSTEM_ALLOCATOR")) << command << " inherited the restart's mark";
  }
  EXPECT_TRUE(page) << "no page process found beside the program";
}

// The names of the threads of process `pid`.
std::vector<std::string> threads_of(pid_t pid) {
  std::vector<std::string> out;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream in(entry.path() / "comm");
    std::string name;
    if (std::getline(in, name)) out.push_back(name);
  }
  return out;
}

TEST_F(DesktopProgram, ThePageIsPaintedOnOneThread) {
  // Every painting thread of the page keeps shaders and images of its own.
  bool page = false;
  for (const auto& [child, command] : children_of(program_.pid)) {
    if (!command.starts_with("WebKitWebProces")) continue;
    page = true;
    const auto environment = started_with(child);
    EXPECT_NE(std::find(environment.begin(), environment.end(), "WEBKIT_SKIA_GPU_PAINTING_THREADS=1"), environment.end())
        << "the page's process was not asked for one painting thread";
    const auto threads = threads_of(child);
    EXPECT_LE(std::count(threads.begin(), threads.end(), "SkiaGPUWorker"), 1) << "the page paints on several threads";
  }
  EXPECT_TRUE(page) << "no page process found beside the program";
}

TEST_F(DesktopProgram, ASecondLaunchForwardsItsArgumentsAndEnds) {
  Process second = Process::start({kProgram, (root_ / "Part.vtpt").string()}, env_, root_ / "second.log");
  ASSERT_GT(second.pid, 0);
  EXPECT_EQ(second.wait_for(20s), std::optional<int>(0));
  EXPECT_FALSE(program_.wait_for(500ms).has_value());
  EXPECT_EQ(text(invoke("backend_info", "{}")), R"({"ok":{"appVersion":"0.5.2","kernel":"vantorel-kernel"}})");
  EXPECT_NE(read_log().find("[open-files] second launch forwarded 1 file(s)\n"), std::string::npos) << read_log();
}

TEST_F(DesktopProgram, RequestCloseAsksThePageWhichConfirmsAndTheProgramEnds) {
  // The page's own handler finds nothing unsaved and confirms at once, so the
  // program may end before the driver hears back: the step's own listener
  // and the answer report through the page's console, which a driven
  // program writes to its output.
  run_async(
      "const done = arguments[arguments.length - 1];"
      "const host = window.__VANTOREL_HOST__;"
      "host.listen('vantorel://close-requested', (e) => console.log('step: close-requested ' + JSON.stringify(e.payload)))"
      ".then(() => { host.invoke('request_close', {}).then((a) => console.log('step: request_close answered ' + JSON.stringify(a))); done(null); });");
  EXPECT_EQ(program_.wait_for(20s), std::optional<int>(0)) << read_log();
  // The page's process writes its last lines a moment after the program ends.
  const auto deadline = Clock::now() + 20s;
  while (read_log().find("step: request_close answered true") == std::string::npos && Clock::now() < deadline)
    std::this_thread::sleep_for(50ms);
  const std::string out = read_log();
  EXPECT_NE(out.find("step: close-requested {}"), std::string::npos) << out;
  EXPECT_NE(out.find("step: request_close answered true"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(root_ / "run/vantorel/desktop.sock"));
}

// After the steps above, in a folder of its own: a termination signal ends
// the loop through the exit path (the socket removed) with 128 + the signal.
TEST(DesktopProgramSignal, ATerminationSignalEndsTheLoopThroughTheExitPath) {
  char tmpl[] = "/tmp/vantorel-desktop-signal-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const fs::path root = tmpl;
  fs::create_directories(root / "run");
  fs::permissions(root / "run", fs::perms::owner_all, fs::perm_options::replace);
  std::vector<std::string> env = {"HOME=" + root.string(), "XDG_RUNTIME_DIR=" + (root / "run").string(),
                                  "PATH=/usr/bin:/bin"};
  for (const char* keep : {"DISPLAY", "XAUTHORITY", "ASAN_OPTIONS", "UBSAN_OPTIONS"})
    if (const char* v = std::getenv(keep)) env.push_back(std::string(keep) + "=" + v);
  Process program = Process::start({kProgram}, env, root / "program.log");
  const fs::path socket = root / "run/vantorel/desktop.sock";
  auto log_text = [&] {
    std::ifstream in(root / "program.log");
    return std::string((std::istreambuf_iterator<char>(in)), {});
  };
  // A start that shares the machine with the whole test suite can take many
  // times its few seconds alone.
  const auto deadline = Clock::now() + 90s;
  while (!fs::exists(socket) && Clock::now() < deadline) std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(fs::exists(socket)) << log_text();
  // The loop takes signals once the window is up; the control server's line
  // comes after that, however slow the start is on a loaded machine.
  while (log_text().find("[control] listening on") == std::string::npos && Clock::now() < deadline)
    std::this_thread::sleep_for(50ms);
  ASSERT_NE(log_text().find("[control] listening on"), std::string::npos) << log_text();
  ::kill(program.pid, SIGTERM);
  EXPECT_EQ(program.wait_for(20s), std::optional<int>(128 + SIGTERM));
  EXPECT_FALSE(fs::exists(socket));
  program.stop();
  fs::remove_all(root);
}

}  // namespace

namespace {

// A display number no X server holds now (no lock file, no socket).
int unused_display_number() {
  for (int n = 4900; n < 5900; ++n)
    if (!fs::exists("/tmp/.X" + std::to_string(n) + "-lock") && !fs::exists("/tmp/.X11-unix/X" + std::to_string(n)))
      return n;
  return -1;
}

struct StartFolder {
  fs::path root;
  StartFolder() {
    char tmpl[] = "/tmp/vantorel-desktop-start-XXXXXX";
    root = ::mkdtemp(tmpl);
    fs::create_directories(root / "run");
    fs::permissions(root / "run", fs::perms::owner_all, fs::perm_options::replace);
  }
  ~StartFolder() { fs::remove_all(root); }
  std::vector<std::string> env(const std::optional<std::string>& display) const {
    std::vector<std::string> env = {"HOME=" + root.string(), "XDG_RUNTIME_DIR=" + (root / "run").string(),
                                    "PATH=/usr/bin:/bin"};
    if (display) env.push_back("DISPLAY=" + *display);
    for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
      if (const char* v = std::getenv(keep)) env.push_back(std::string(keep) + "=" + v);
    return env;
  }
  std::string log_text() const {
    std::ifstream in(root / "program.log");
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
};

// A start that finds no display says which one and what to try, and never
// that something failed to build.
TEST(DesktopProgramStart, ADisplayThatCannotBeOpenedIsNamedWithWhatToTry) {
  const int number = unused_display_number();
  ASSERT_GT(number, 0);
  const struct {
    std::optional<std::string> display;
    std::string names;
  } cases[] = {
      {":" + std::to_string(number), "cannot open the display \":" + std::to_string(number) +
                                         "\": no X server answered there within 10 s"},
      {std::nullopt, "cannot open the display: neither DISPLAY nor WAYLAND_DISPLAY is set"},
  };
  for (const auto& c : cases) {
    StartFolder folder;
    Process program = Process::start({kProgram}, folder.env(c.display), folder.root / "program.log");
    ASSERT_GT(program.pid, 0);
    EXPECT_EQ(program.wait_for(120s), std::optional<int>(101)) << folder.log_text();
    program.stop();
    const std::string log = folder.log_text();
    EXPECT_NE(log.find("Vantorel could not start: " + c.names), std::string::npos) << log;
    EXPECT_NE(log.find("scripts/xvfb-session scripts/run"), std::string::npos) << log;
    EXPECT_EQ(log.find("building"), std::string::npos) << log;
  }
}

// The race of a virtual X server started just before the program: the
// program waits for it to answer instead of giving up at once.
TEST(DesktopProgramStart, AnXServerThatAnswersLateIsWaitedFor) {
  const int number = unused_display_number();
  ASSERT_GT(number, 0);
  const std::string display = ":" + std::to_string(number);
  StartFolder folder;
  Process program = Process::start({kProgram}, folder.env(display), folder.root / "program.log");
  ASSERT_GT(program.pid, 0);
  std::this_thread::sleep_for(1s);  // the server starts after the program: the race under test
  Process server = Process::start({"/usr/bin/Xvfb", display, "-nolisten", "tcp", "-screen", "0", "1280x1024x24"},
                                  folder.env(std::nullopt), folder.root / "server.log");
  ASSERT_GT(server.pid, 0);
  const fs::path socket = folder.root / "run/vantorel/desktop.sock";
  const auto deadline = Clock::now() + 90s;
  while (!fs::exists(socket) && !program.wait_for(0ms) && Clock::now() < deadline) std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(fs::exists(socket)) << folder.log_text();
  ::kill(program.pid, SIGTERM);
  program.wait_for(20s);
  program.stop();
  ::kill(server.pid, SIGTERM);
  server.wait_for(20s);
  server.stop();
}

}  // namespace
