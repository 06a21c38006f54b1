// The page's assembly and drawing commands as the page runs them: through
// the dispatcher and the command frame on the real store and kernel,
// answers counted in bytes; then the core calls behind the heavier ones at
// the sizes the page meets (a drag step on 100 components and 150 mates,
// interference of 200 components, a bill of 1,000 instances), the mate
// options query with the read lock it holds, and the digest of a save.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "base/json/json.hpp"
#include "core/document/assemblies/assembly_models.hpp"
#include "core/document/assemblies/assembly_solve.hpp"
#include "core/document/assemblies/mate_options.hpp"
#include "core/document/drawings/drawing_batch.hpp"
#include "core/document/drawings/new_drawing.hpp"
#include "core/document/io/saved_file.hpp"
#include "core/document/store/assembly_bom.hpp"
#include "core/document/store/interference.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "shell/commands/base/states.hpp"
#include "shell/commands/dispatcher.hpp"
#include "shell/commands/testing/stand_in_app.hpp"

namespace {

namespace commands = vantorel::shell::commands;
namespace doc = vantorel::core::document;
namespace json = vantorel::base::json;

std::shared_ptr<const vantorel::kernel::api::Kernel> kernel() {
  static const auto k = vantorel::kernel::adapter::make_kernel();
  return k;
}

// `count` embedded 10 mm boxes in a row, `spacing` apart, the first fixed;
// with `stagger` every other one is raised by it in y and z, so that
// neighbours share no face plane.
std::string boxes(int count, double spacing, double stagger = 0) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    if (i) out += ",";
    out += R"({"id":"c)" + std::to_string(i) +
           R"(","source":{"part":{"schema":"vantorel.part/1","name":"box","features":[{"id":"f1","type":"box","size":[10,10,10]}]}},)"
           R"("transform":{"position":[)" + std::to_string(i * spacing) + "," +
           std::to_string((i % 2) * stagger) + "," + std::to_string((i % 2) * stagger) + "]}" + (i == 0 ? R"(,"fixed":true)" : "") + "}";
  }
  return out;
}

// Mates that hold each box on its neighbour's XY plane and, for every
// other box, its XZ plane too: 1.5 mates per box.
std::string mates(int count, int wanted) {
  std::string out;
  int made = 0;
  for (int i = 1; i < count && made < wanted; ++i) {
    for (const char* plane : {"XY", "XZ"}) {
      if (made == wanted || (plane[1] == 'Z' && i % 2 == 0)) continue;
      if (made) out += ",";
      out += R"({"id":"m)" + std::to_string(made++) + R"(","type":"coincident","a":{"component":"c)" + std::to_string(i - 1) +
             R"(","plane":")" + plane + R"("},"b":{"component":"c)" + std::to_string(i) + R"(","plane":")" + plane + R"("}})";
    }
  }
  return out;
}

std::string assembly(doc::ModelStore& store, int count, double spacing, int mate_count = 0, double stagger = 0) {
  const json::Value document =
      json::parse(R"({"schema":"vantorel.assembly/1","name":"A","components":[)" + boxes(count, spacing, stagger) + R"(],"mates":[)" +
                  mates(count, mate_count) + "]}")
          .value();
  return doc::new_assembly(store, std::nullopt, document).value().model_id;
}

struct Waiter {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::size_t bytes = 0;
};

struct BenchShell {
  commands::Shell shell;
  std::shared_ptr<doc::ModelStore> store = std::make_shared<doc::ModelStore>(kernel());
  BenchShell() {
    shell.app = std::make_shared<commands::testing::StandInApp>();
    shell.states.manage(std::make_shared<commands::VantorelState>(commands::VantorelState{store}));
  }
  // One command through the dispatcher and the frame; the answer's size.
  std::size_t call(const std::string& name, const std::string& payload) {
    auto w = std::make_shared<Waiter>();
    commands::dispatch(shell, commands::Invocation{name, commands::Payload{json::parse(payload).value()},
                                                   std::make_shared<commands::Reply>([w](bool, std::string text) {
                                                     std::lock_guard lock(w->m);
                                                     w->bytes = text.size();
                                                     w->done = true;
                                                     w->cv.notify_all();
                                                   })});
    std::unique_lock lock(w->m);
    w->cv.wait(lock, [&] { return w->done; });
    return w->bytes;
  }
};

void BM_SolveRoundTrip10(benchmark::State& state) {
  BenchShell s;
  const std::string id = assembly(*s.store, 10, 20);
  std::size_t bytes = 0;
  for (auto _ : state) bytes = s.call("solve_assembly", R"({"modelId":")" + id + R"("})");
  state.counters["answer_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SolveRoundTrip10)->Unit(benchmark::kMillisecond);

void BM_DrawingBatchRoundTrip4Sheets(benchmark::State& state) {
  BenchShell s;
  const std::string id = assembly(*s.store, 3, 20);
  doc::NewDrawingRequest request;
  request.source = id;
  const std::string drawing = doc::new_drawing(*s.store, request).value().model_id;
  doc::apply_drawing_operations(*s.store, drawing,
                                json::parse(R"([{"op":"add_sheet"},{"op":"add_sheet"},{"op":"add_sheet"}])").value().as_array(),
                                false)
      .value();
  std::size_t bytes = 0;
  int n = 0;
  for (auto _ : state) {
    // A text that changes every round, so that each batch commits.
    bytes = s.call("apply_drawing_operations",
                   R"({"modelId":")" + drawing + R"(","ops":[{"op":"rename_drawing","name":"plan )" + std::to_string(n++) + R"("}]})");
  }
  state.counters["answer_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_DrawingBatchRoundTrip4Sheets)->Unit(benchmark::kMillisecond);

void BM_DragStep100Components150Mates(benchmark::State& state) {
  doc::ModelStore store(kernel());
  const std::string id = assembly(store, 100, 15, 150);
  double x = 0;
  for (auto _ : state) {
    x += 0.5;
    const vantorel::core::assembly::regen::AssemblyDrag drag{"c99", {99 * 15 + 5, 5, 5}, {99 * 15 + 5 + x, 5, 5}};
    auto solved = doc::solve_assembly(store, id, drag);
    if (!solved) {
      state.SkipWithError(solved.error().message.c_str());
      return;
    }
    state.counters["solved"] = solved->solve.solved ? 1 : 0;
    state.counters["iterations"] = static_cast<double>(solved->solve.iterations);
    state.counters["moved"] = static_cast<double>(solved->moved.size());
    benchmark::DoNotOptimize(solved);
  }
}
BENCHMARK(BM_DragStep100Components150Mates)->Unit(benchmark::kMillisecond);

void BM_Interference200(benchmark::State& state) {
  doc::ModelStore store(kernel());
  // Neighbours overlap by 1 mm, shallow against the tolerance of a 1.8 m
  // row (0.18 mm): every neighbour pair is marginal and goes to the exact
  // stage.
  const std::string id = assembly(store, 200, 9.0, 0, 0.5);
  double mesh_ms = 0;
  std::size_t exact = 0;
  for (auto _ : state) {
    auto report = doc::check_interference(store, id, std::nullopt).value();
    mesh_ms = report.ms;
    exact = 0;
    for (const auto& p : report.pairs) exact += p.exact;
    for (const auto& p : report.contacts) exact += p.exact;
  }
  state.counters["mesh_ms"] = mesh_ms;
  state.counters["exact_pairs"] = static_cast<double>(exact);
}
BENCHMARK(BM_Interference200)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Bom1000(benchmark::State& state) {
  doc::ModelStore store(kernel());
  const std::string id = assembly(store, 1000, 20);
  std::size_t rows = 0;
  for (auto _ : state) {
    auto bom = doc::assembly_bom(store, id, 7.85, vantorel::core::assembly::BomStructure::kTop);
    rows = bom ? bom->total_components : 0;
  }
  state.counters["instances"] = static_cast<double>(rows);
}
BENCHMARK(BM_Bom1000)->Unit(benchmark::kMillisecond);

void BM_MateOptions200(benchmark::State& state) {
  doc::ModelStore store(kernel());
  const std::string id = assembly(store, 200, 20);
  const auto a = json::from_text<vantorel::core::assembly::MateRef>(R"({"component":"c10","plane":"XY"})").value();
  const auto b = json::from_text<vantorel::core::assembly::MateRef>(R"({"component":"c11","axis":"Z"})").value();
  if (auto first = doc::mate_options(store, id, a, b); !first) state.SkipWithError(first.error().message.c_str());
  for (auto _ : state) benchmark::DoNotOptimize(doc::mate_options(store, id, a, b));
}
BENCHMARK(BM_MateOptions200)->Unit(benchmark::kMicrosecond);

void BM_SaveDigest100MB(benchmark::State& state) {
  const std::string buffer(100u << 20, 'x');
  for (auto _ : state) benchmark::DoNotOptimize(doc::SavedFile::of_written("/tmp/a.vtpt", 1, buffer));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(buffer.size()));
}
BENCHMARK(BM_SaveDigest100MB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
