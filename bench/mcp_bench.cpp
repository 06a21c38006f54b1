// Speed of vantorel-mcp's two roads: a ping over the program's standard
// streams, a control request against the stand-in control server (alone
// and 20 at once; median and p99 latency in µs), and a 50 MB reply through
// the control framing (bytes per second).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include "apps/mcp/control/client.hpp"
#include "apps/mcp/control/testing/run.hpp"
#include "apps/mcp/control/testing/stand_in.hpp"

namespace {

namespace control = vantorel::apps::mcp::control;
namespace json = vantorel::base::json;

// The program with its standard streams on pipes, initialized (with
// `--profile <profile>` when one is given).
class Program {
 public:
  explicit Program(const char* profile = nullptr) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) std::abort();
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    char program[] = VANTOREL_MCP_PROGRAM;
    char option[] = "--profile";
    std::string profile_name = profile != nullptr ? profile : "";
    char* argv[] = {program, profile != nullptr ? option : nullptr, profile_name.data(), nullptr};
    char quiet[] = "VANTOREL_MCP_LOG=";
    char* envp[] = {quiet, nullptr};
    if (::posix_spawn(&pid_, program, &fa, nullptr, argv, envp) != 0) std::abort();
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    in_ = in[1];
    out_ = out[0];
    roundtrip(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"bench","version":"1"}}})"
              "\n");
  }
  ~Program() {
    ::close(in_);
    ::close(out_);
    ::waitpid(pid_, nullptr, 0);
  }
  // Writes one line and reads one answer line.
  void roundtrip(std::string_view line) {
    if (::write(in_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) std::abort();
    for (;;) {
      const std::size_t lf = pending_.find('\n');
      if (lf != std::string::npos) {
        pending_.erase(0, lf + 1);
        return;
      }
      char buf[65536];
      const ssize_t n = ::read(out_, buf, sizeof buf);
      if (n <= 0) std::abort();
      pending_.append(buf, static_cast<std::size_t>(n));
    }
  }

 private:
  pid_t pid_ = 0;
  int in_ = -1;
  int out_ = -1;
  std::string pending_;
};

void BM_PingOverStdio(benchmark::State& state) {
  Program program;
  const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})" "\n";
  for (auto _ : state) program.roundtrip(ping);
}
BENCHMARK(BM_PingOverStdio)->Unit(benchmark::kMicrosecond);

// tools/list over stdio: the whole catalogue answer, full (0) or core (1).
void BM_ToolsList(benchmark::State& state) {
  Program program(state.range(0) == 0 ? "full" : "core");
  const std::string list = R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})" "\n";
  for (auto _ : state) program.roundtrip(list);
  state.SetLabel(state.range(0) == 0 ? "full" : "core");
}
BENCHMARK(BM_ToolsList)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Built outside the coroutine: g++ 12 cannot copy the key's char array
// into a coroutine frame.
json::Value call_params() { return json::Map{{"n", 1}}; }

// Latency of each call in µs, `concurrent` calls in flight at once.
void BM_ControlCall(benchmark::State& state) {
  const auto concurrent = static_cast<std::size_t>(state.range(0));
  control::testing::StandIn stand_in;
  control::testing::Runtime rt;
  control::ControlClient client(rt.executor(), stand_in.control_file(), false);
  if (!rt.run([&] { return client.call("status", nullptr); })) std::abort();  // connect once
  std::vector<double> micros;
  for (auto _ : state) {
    std::vector<control::testing::Runtime::Pending<std::pair<bool, double>>> calls;
    for (std::size_t i = 0; i < concurrent; ++i) {
      calls.push_back(rt.start([&client]() -> asio::awaitable<std::pair<bool, double>> {
        const auto start = std::chrono::steady_clock::now();
        auto r = co_await client.call(std::string("status"), call_params());
        const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
        co_return std::pair<bool, double>(r.has_value(), took.count());
      }));
    }
    for (auto& c : calls) {
      const auto [ok, us] = c.get();
      if (!ok) std::abort();
      micros.push_back(us);
    }
  }
  std::sort(micros.begin(), micros.end());
  if (!micros.empty()) {
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
  }
}
BENCHMARK(BM_ControlCall)->Arg(1)->Arg(20)->Unit(benchmark::kMicrosecond);

// A 50 MB reply gathered from 8 KiB reads, as the reader task does.
void BM_FramingLargeReply(benchmark::State& state) {
  const std::size_t size = 50u * 1000u * 1000u;
  std::string stream = R"({"id":1,"result":")" + std::string(size - 22, 'A') + "\"}\n";
  std::string line;
  for (auto _ : state) {
    control::MessageAssembler assembler;
    std::string_view rest = stream;
    while (!rest.empty()) {
      std::string_view piece = rest.substr(0, control::kControlReadBuffer);
      rest.remove_prefix(piece.size());
      while (!piece.empty()) {
        std::size_t consumed = 0;
        if (assembler.take(piece, consumed, line) != control::MessageAssembler::Step::kNeedMore) {
          benchmark::DoNotOptimize(line.data());
        }
        piece.remove_prefix(consumed);
      }
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_FramingLargeReply)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
