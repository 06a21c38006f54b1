// The page's document commands as the page runs them, through the
// dispatcher and the command frame on the real store and kernel, each round
// trip timed alone (p50 and p99 in microseconds, the answer's bytes):
//   measure of two free points (the frame's own cost),
//   an empty batch of apply_operations on a part of 500 features,
//   one drag step of solve_sketch on a sketch of 300 lines.
// Then the "kmesh" responder: one body of a million triangles (bytes/s),
// and 200 fetches of 100 bodies (50 MB) made at once, with the time the
// calling (window) thread spent handing them over.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bench/shell/command_bench_support.hpp"
#include "core/document/store/model_store.hpp"
#include "kernel/api/kdm_buffer.hpp"
#include "shell/commands/kmesh/kmesh_responder.hpp"

namespace {

namespace commands = vantorel::shell::commands;
namespace doc = vantorel::core::document;
using vantorel::bench::CommandBench;
using vantorel::bench::Latencies;

std::string model_arg(const std::string& id) { return R"({"modelId":")" + id + "\""; }

void BM_MeasureTwoPointsRoundTrip(benchmark::State& state) {
  CommandBench s;
  const std::string id = vantorel::bench::open_part_text(
      *s.store, R"({"schema":"vantorel.part/1","name":"b","features":[{"id":"f1","type":"box","size":[10,10,10]}]})");
  const std::string payload =
      model_arg(id) + R"(,"a":{"kind":"point","point":[0,0,0]},"b":{"kind":"point","point":[3,4,12]}})";
  Latencies latencies;
  std::size_t bytes = 0;
  for (auto _ : state) bytes = latencies.time([&] { return s.must("measure", payload); }).text.size();
  latencies.report(state);
  state.counters["answer_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_MeasureTwoPointsRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_EmptyBatchOn500FeaturesRoundTrip(benchmark::State& state) {
  CommandBench s;
  const std::string id = vantorel::bench::open_part_text(*s.store, vantorel::bench::part_500_text());
  const std::string payload = model_arg(id) + R"(,"ops":[]})";
  const std::size_t events_before = s.app->events();
  Latencies latencies;
  std::size_t bytes = 0;
  for (auto _ : state) bytes = latencies.time([&] { return s.must("apply_operations", payload); }).text.size();
  latencies.report(state);
  state.counters["answer_bytes"] = static_cast<double>(bytes);
  state.counters["events_per_call"] =
      static_cast<double>(s.app->events() - events_before) / static_cast<double>(state.iterations());
  state.counters["event_bytes"] = static_cast<double>(s.app->last_event_bytes());
}
BENCHMARK(BM_EmptyBatchOn500FeaturesRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DragStep300EntitiesRoundTrip(benchmark::State& state) {
  CommandBench s;
  const std::string id = vantorel::bench::open_part_text(
      *s.store, R"({"schema":"vantorel.part/1","name":"b","features":[{"id":"f1","type":"box","size":[10,10,10]}]})");
  const std::string head = model_arg(id) + R"(,"sketch":)" + vantorel::bench::sketch_300_text();
  Latencies latencies;
  std::size_t bytes = 0;
  int step = 0;
  for (auto _ : state) {
    // The corner of a rectangle in the middle of the grid, pulled a little
    // further each step, as a mouse drag sends it.
    const double d = 0.1 * (step++ % 50);
    const std::string payload = head + R"(,"dragged":{"entityId":"r37b.end","point":[)" + std::to_string(260 + d) +
                                "," + std::to_string(50 + d) + "]}}";
    bytes = latencies.time([&] { return s.must("solve_sketch", payload); }).text.size();
  }
  latencies.report(state);
  state.counters["answer_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_DragStep300EntitiesRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

// A grid of n x n quads in one face, as the kernel's encoder writes it:
// 2 n^2 triangles, about 48 n^2 bytes.
std::shared_ptr<const std::vector<std::uint8_t>> grid_mesh(std::uint32_t n) {
  vantorel::kernel::meshing::DisplayMesh mesh;
  for (std::uint32_t y = 0; y <= n; ++y)
    for (std::uint32_t x = 0; x <= n; ++x) {
      mesh.positions.insert(mesh.positions.end(), {static_cast<float>(x), static_cast<float>(y), 0.0f});
      mesh.normals.insert(mesh.normals.end(), {0.0f, 0.0f, 1.0f});
    }
  for (std::uint32_t y = 0; y < n; ++y)
    for (std::uint32_t x = 0; x < n; ++x) {
      const std::uint32_t a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
      mesh.indices.insert(mesh.indices.end(), {a, b, d, a, d, c});
    }
  mesh.face_ranges.push_back({0, static_cast<std::uint32_t>(mesh.indices.size())});
  mesh.face_ids.push_back(1);
  auto encoded = vantorel::kernel::api::encode_kdm_buffer(mesh);
  if (!encoded) vantorel::bench::give_up(encoded.error());
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(encoded).value());
}

// An imported model whose bodies b0, b1, ... carry the given meshes.
std::string imported_model(doc::ModelStore& store, std::vector<std::shared_ptr<const std::vector<std::uint8_t>>> meshes) {
  auto import = std::make_shared<doc::OpenImport>();
  import->id = store.next_model_id();
  import->name = "scan";
  for (std::size_t i = 0; i < meshes.size(); ++i) {
    import->bodies.push_back({"b" + std::to_string(i), "body " + std::to_string(i), std::move(meshes[i])});
  }
  store.add_model(doc::OpenModel{import->id, import});
  return import->id;
}

// The page's address of a body: the mesh path as one encoded URI component.
std::string page_address(const std::string& model, const std::string& body) { return "mesh%2F" + model + "%2F" + body; }

// Counts answers until `expected` have come; keeps the bytes of 200s.
struct Answers {
  explicit Answers(std::size_t expected) : left(expected) {}
  void add(const commands::SchemeResponse& r) {
    std::lock_guard lock(m);
    if (r.status == 200 && r.body) bytes += r.body->size();
    if (r.status != 200) ++missing;
    if (--left == 0) cv.notify_all();
  }
  void wait() {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return left == 0; });
  }
  std::mutex m;
  std::condition_variable cv;
  std::size_t left;
  std::size_t bytes = 0;
  std::size_t missing = 0;
};

struct CountingResponder : commands::SchemeResponder {
  explicit CountingResponder(std::shared_ptr<Answers> a) : answers(std::move(a)) {}
  void respond(commands::SchemeResponse response) override {
    if (done.exchange(true)) return;
    answers->add(response);
  }
  std::shared_ptr<Answers> answers;
  std::atomic<bool> done{false};
};

void BM_KmeshMillionTriangleBody(benchmark::State& state) {
  CommandBench s;
  const auto mesh = grid_mesh(708);  // 1,002,528 triangles
  const std::string model = imported_model(*s.store, {mesh});
  const std::string address = page_address(model, "b0");
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto answers = std::make_shared<Answers>(1);
    commands::kmesh::serve_kmesh_request(s.shell, address, std::make_shared<CountingResponder>(answers));
    answers->wait();
    if (answers->missing != 0) state.SkipWithError("the body was not found");
    bytes += answers->bytes;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["body_bytes"] = static_cast<double>(mesh->size());
}
BENCHMARK(BM_KmeshMillionTriangleBody)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Kmesh200FetchesOf100Bodies(benchmark::State& state) {
  CommandBench s;
  std::vector<std::shared_ptr<const std::vector<std::uint8_t>>> meshes;
  for (int i = 0; i < 100; ++i) meshes.push_back(grid_mesh(102));  // about 0.5 MB each
  std::size_t total = 0;
  for (const auto& m : meshes) total += m->size();
  const std::string model = imported_model(*s.store, meshes);
  std::vector<std::string> addresses;
  for (int i = 0; i < 200; ++i) addresses.push_back(page_address(model, "b" + std::to_string(i % 100)));
  double calling_us = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto answers = std::make_shared<Answers>(addresses.size());
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& a : addresses) {
      commands::kmesh::serve_kmesh_request(s.shell, a, std::make_shared<CountingResponder>(answers));
    }
    calling_us += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    answers->wait();
    if (answers->missing != 0) state.SkipWithError("a body was not found");
    bytes += answers->bytes;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["calling_thread_us"] = calling_us / static_cast<double>(state.iterations());
  state.counters["bodies_MB"] = static_cast<double>(total) / 1e6;
}
BENCHMARK(BM_Kmesh200FetchesOf100Bodies)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
