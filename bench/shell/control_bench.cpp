// The control socket as an AI client meets it: a real control server in a
// temporary home, with the real store and kernel, reached over its AF_UNIX
// socket by admitted clients sending one line and reading one line.
//   status and get_document of a part of 500 features: single round
//   trips, p50 and p99 in microseconds, the reply's bytes;
//   throughput of status at 1, 8 and 64 sessions at once (requests/s);
//   one reply of 10 MiB (a part whose document carries 1,000 parameters
//   with 10 KiB descriptions): bytes/s through the writer and the socket;
//   one request of 10 MiB: bytes/s through the socket and the line reader;
//   a sketch request of 220 KB alone, beside a whole line of 100 MB that
//   waits for room it cannot have while five silent sessions hold 150 MiB
//   of begun lines, and beside eight sessions writing lines of 30 MB at
//   1.5 MB/s: milliseconds from sending it to its answer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/shell/command_bench_support.hpp"
#include "shell/control/testing/control_harness.hpp"

namespace {

namespace control = vantorel::shell::control;
using vantorel::bench::Latencies;

// The server's runtime as large as the program's own.
std::size_t program_workers() { return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 16); }

std::string big_document_text() {
  const std::string description(10 * 1024, 'd');
  std::string parameters;
  for (int i = 0; i < 1000; ++i) {
    if (i) parameters += ",";
    parameters += R"({"name":"p)" + std::to_string(i) + R"(","value":)" + std::to_string(i) + R"(,"description":")" +
                  description + "\"}";
  }
  return R"({"schema":"vantorel.part/1","name":"notes","parameters":[)" + parameters +
         R"(],"features":[{"id":"f1","type":"box","size":[10,10,10]}]})";
}

struct Server {
  control::testing::ControlHarness h{{}, program_workers()};
  std::string part_500 = vantorel::bench::open_part_text(*h.store, vantorel::bench::part_500_text());
  std::string big = vantorel::bench::open_part_text(*h.store, big_document_text());
};

Server* server = nullptr;

Server& fixture() {
  if (!server) {
    server = new Server();
    if (!server->h.server) vantorel::bench::give_up("the control server did not start");
  }
  return *server;
}

// One request, its reply's size; a missing reply ends the run.
std::size_t round_trip(control::testing::LineClient& client, const std::string& line) {
  if (!client.send_line(line)) vantorel::bench::give_up("the server closed the socket");
  auto reply = client.read_line(std::chrono::milliseconds(120'000));
  if (!reply) vantorel::bench::give_up("no reply to " + line.substr(0, 80));
  // Members are sorted, so a refusal starts with its "error".
  if (reply->rfind(R"({"error")", 0) == 0) vantorel::bench::give_up(*reply);
  return reply->size();
}

std::string request(int id, const std::string& method, const std::string& params = "") {
  return R"({"id":)" + std::to_string(id) + R"(,"method":")" + method + "\"" +
         (params.empty() ? "" : R"(,"params":)" + params) + "}";
}

void timed_round_trips(benchmark::State& state, const std::string& method, const std::string& params) {
  auto client = fixture().h.admitted();
  Latencies latencies;
  std::size_t bytes = 0;
  int id = 0;
  for (auto _ : state) {
    const std::string line = request(++id, method, params);
    bytes = latencies.time([&] { return round_trip(*client, line); });
  }
  latencies.report(state);
  state.counters["reply_bytes"] = static_cast<double>(bytes);
}

void BM_StatusRoundTrip(benchmark::State& state) { timed_round_trips(state, "status", ""); }
BENCHMARK(BM_StatusRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_GetDocument500FeaturesRoundTrip(benchmark::State& state) {
  timed_round_trips(state, "get_document", R"({"modelId":")" + fixture().part_500 + "\"}");
}
BENCHMARK(BM_GetDocument500FeaturesRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int kRequestsPerSession = 50;

void BM_StatusThroughput(benchmark::State& state) {
  const int sessions = static_cast<int>(state.range(0));
  std::vector<std::unique_ptr<control::testing::LineClient>> clients;
  for (int i = 0; i < sessions; ++i) clients.push_back(fixture().h.admitted());
  for (auto _ : state) {
    std::vector<std::thread> threads;
    for (auto& c : clients) {
      threads.emplace_back([client = c.get()] {
        for (int i = 0; i < kRequestsPerSession; ++i) round_trip(*client, request(i, "status"));
      });
    }
    for (auto& t : threads) t.join();
  }
  state.SetItemsProcessed(state.iterations() * sessions * kRequestsPerSession);
}
BENCHMARK(BM_StatusThroughput)->Arg(1)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TenMebibyteReply(benchmark::State& state) {
  auto client = fixture().h.admitted();
  const std::string params = R"({"modelId":")" + fixture().big + "\"}";
  std::size_t bytes = 0;
  int id = 0;
  for (auto _ : state) bytes = round_trip(*client, request(++id, "get_document", params));
  state.counters["reply_bytes"] = static_cast<double>(bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}
BENCHMARK(BM_TenMebibyteReply)->Unit(benchmark::kMillisecond)->UseRealTime();

// A request line of 10 MiB (one long string), read chunk by chunk, its
// bytes taken from the budget in flight as they arrive: bytes/s of requests.
void BM_TenMebibyteRequest(benchmark::State& state) {
  auto client = fixture().h.admitted();
  const std::string params = R"({"x":")" + std::string(10u << 20, 'a') + "\"}";
  int id = 0;
  std::size_t line_bytes = 0;
  for (auto _ : state) {
    const std::string line = request(++id, "status", params);
    line_bytes = line.size();
    round_trip(*client, line);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(line_bytes) * state.iterations());
}
BENCHMARK(BM_TenMebibyteRequest)->Unit(benchmark::kMillisecond)->UseRealTime();

// A sketch of `lines` lines as the "sketch" of solve_sketch: about 55 bytes a line.
std::string sketch_of_lines(std::size_t lines) {
  std::string entities;
  for (std::size_t i = 0; i < lines; ++i) {
    const std::string x = std::to_string(i);
    if (i) entities += ",";
    entities += R"({"type":"line","id":"l)" + x + R"(","start":[)" + x + R"(,0],"end":[)" + x + ",10]}";
  }
  return R"({"type":"sketch","id":"s1","plane":{"base":"XY"},"entities":[)" + entities + "]}";
}

template <typename Condition>
void wait_until(Condition done, const char* what) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) vantorel::bench::give_up(what);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// A server of its own for one run, with the program's budget and waits,
// and a solve_sketch line of about 220 KB (past the short requests that may
// use the reserve) on a new part of it.
struct SketchRun {
  SketchRun() : h(std::make_unique<control::testing::ControlHarness>(control::ControlServerOptions{}, program_workers())) {
    auto part = vantorel::core::document::new_part(*h->store, std::nullopt, std::nullopt);
    if (!part) vantorel::bench::give_up(part.error().message);
    line = request(1, "solve_sketch",
                   R"({"modelId":")" + part->report.model_id + R"(","sketch":)" + sketch_of_lines(3'600) + "}");
  }
  // The sketch request's answer, in seconds from sending it.
  double answer_seconds() {
    auto client = h->admitted();
    const auto start = std::chrono::steady_clock::now();
    round_trip(*client, line);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  std::unique_ptr<control::testing::ControlHarness> h;
  std::string line;
};

// The sketch request alone, and beside a whole line of 100 MB that waits
// for room it cannot have while five silent sessions hold 150 MiB of begun
// lines (manual time: the answer only).
void BM_SketchRequestBesideOneThatCannotFit(benchmark::State& state) {
  const bool beside = state.range(0) != 0;
  constexpr std::size_t kSilent = 5;
  const std::string begun = R"({"id":"begun","method":"status","params":{"x":")" + std::string(30u << 20, 'b');
  const std::string whole = R"({"id":"whole","method":"status","params":{"x":")" + std::string(100'000'000, 'w') + "\"}}";
  std::size_t bytes = 0;
  for (auto _ : state) {
    SketchRun run;
    bytes = run.line.size();
    std::vector<std::unique_ptr<control::testing::LineClient>> silent;
    std::unique_ptr<control::testing::LineClient> waiting;
    std::thread sender;
    if (beside) {
      for (std::size_t i = 0; i < kSilent; ++i) {
        silent.push_back(run.h->admitted());
        if (!silent.back()->send(begun)) vantorel::bench::give_up("a begun line was not taken");
      }
      wait_until([&] { return run.h->server->bytes_in_flight() >= kSilent * begun.size(); },
                 "the begun lines were not read");
      waiting = run.h->admitted();
      sender = std::thread([&] { waiting->send_line(whole); });
      wait_until([&] { return run.h->server->requests_waiting_for_room() == 1; }, "the whole line did not wait");
    }
    state.SetIterationTime(run.answer_seconds());
    if (sender.joinable()) sender.join();
    run.h.reset();
  }
  state.counters["request_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SketchRequestBesideOneThatCannotFit)
    ->ArgName("beside")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The sketch request beside eight sessions that each write a line of 30 MB
// at 1.5 MB/s, sent once the first of those lines is whole and waits for
// the most its parse may hold (manual time: the answer only; about 20 s of
// writing a run).
void BM_SketchRequestBesideSlowWriters(benchmark::State& state) {
  constexpr std::size_t kWriters = 8;
  constexpr std::size_t kChunk = 150'000;  // every 100 ms
  const std::string line = R"({"id":"written","method":"status","params":{"x":")" + std::string(30'000'000, 'w') + "\"}}\n";
  for (auto _ : state) {
    SketchRun run;
    std::vector<std::unique_ptr<control::testing::LineClient>> writers;
    for (std::size_t i = 0; i < kWriters; ++i) writers.push_back(run.h->admitted());
    std::vector<std::thread> threads;
    for (auto& w : writers) {
      threads.emplace_back([&line, client = w.get()] {
        for (std::size_t at = 0; at < line.size(); at += kChunk) {
          if (!client->send(std::string_view(line).substr(at, kChunk))) return;
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
      });
    }
    wait_until([&] { return run.h->server->requests_waiting_for_room() >= 1; }, "no written line waited");
    state.SetIterationTime(run.answer_seconds());
    for (auto& t : threads) t.join();
    run.h.reset();
  }
}
BENCHMARK(BM_SketchRequestBesideSlowWriters)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  // The server stops and its temporary home goes before the program ends.
  delete server;
  benchmark::Shutdown();
  return 0;
}
