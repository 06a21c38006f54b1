// AI-client registration: the status of all eight clients with quick fake
// client programs and with one slow one (the answer waits for the slowest
// probe, not for the sum), and one connect on a 1 MiB settings file (read,
// entry placed, pretty form written through the backed-up writer).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "shell/clients/actions.hpp"

namespace {

namespace fs = std::filesystem;
namespace sc = vantorel::shell::clients;

// A temporary user with every client's folder and a fake `claude`.
struct FakeUser {
  explicit FakeUser(const std::string& claude_body) {
    std::string pattern = (fs::temp_directory_path() / "clients-bench-XXXXXX").string();
    root = ::mkdtemp(pattern.data());
    const fs::path home = root / "home";
    for (const char* f : {".config/Claude", ".cursor", ".config/Code/User", ".config/devin",
                          ".gemini", ".codex", ".lmstudio", "bin"}) {
      fs::create_directories(home / f);
    }
    const fs::path claude = home / "bin" / "claude";
    std::ofstream(claude) << "#!/bin/sh\n" << claude_body;
    ::chmod(claude.c_str(), 0755);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    ::unsetenv("CODEX_HOME");
    ::setenv("PATH", ((home / "bin").string() + ":/usr/bin:/bin").c_str(), 1);
    dirs = sc::ai_client_config_dirs().value();
  }
  ~FakeUser() { fs::remove_all(root); }
  fs::path root;
  sc::AiClientDirs dirs;
};

void StatusOfAllClients(benchmark::State& state, const char* claude_body) {
  FakeUser user(claude_body);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto status = sc::ai_clients_status_task(user.dirs, std::string("/opt/vantorel/vantorel-mcp"));
    benchmark::DoNotOptimize(status);
    state.counters["wall_ms"] =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
}
BENCHMARK_CAPTURE(StatusOfAllClients, QuickFakes, "echo 'Command: /opt/vantorel/vantorel-mcp'\n")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
// The slow probe sleeps 0.5 s: the wall time stays near it.
BENCHMARK_CAPTURE(StatusOfAllClients, OneSlowFake, "sleep 0.5; echo 'Command: /x'\n")
    ->UseRealTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

void ConnectOnAOneMebibyteSettingsFile(benchmark::State& state) {
  FakeUser user("exit 0\n");
  const fs::path file = user.dirs.home_dir / ".cursor" / "mcp.json";
  std::string text = "{\"settings\": {";
  for (int i = 0; text.size() < (std::size_t{1} << 20); ++i) {
    if (i > 0) text += ",";
    text += "\"key" + std::to_string(i) + "\": {\"value\": " + std::to_string(i) +
            ", \"label\": \"setting number " + std::to_string(i) + "\"}";
  }
  text += "}, \"mcpServers\": {}}";
  const sc::AiClientSpec& cursor = *sc::find_ai_client("cursor");
  bool flip = false;
  for (auto _ : state) {
    state.PauseTiming();
    std::ofstream(file, std::ios::trunc) << text;
    for (const auto& e : fs::directory_iterator(file.parent_path())) {
      if (e.path() != file) fs::remove(e.path());
    }
    state.ResumeTiming();
    flip = !flip;
    auto r =
        sc::connect_ai_client_task(cursor, user.dirs, flip ? "/a/vantorel-mcp" : "/b/vantorel-mcp",
                                   std::chrono::system_clock::now());
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(ConnectOnAOneMebibyteSettingsFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
