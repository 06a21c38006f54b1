// The results the control methods answer with, built and written apart
// from the socket:
//   a drawing result with about 50,000 projected edges: the value tree
//   built (drawing_state_value), the tree written as text, and the state's
//   own text writer (drawing_state_json) for comparison; ms and MB/s;
//   get_document of a part of 500 features through the executor, its
//   result written;
//   status with 50 open models: the summaries gathered and the record built
//   and written.
// The drawing is a real one (a plate with 25 holes in four views, its
// sheet laid out); its views' edges and pieces are then repeated, each copy
// under its own id, until the views hold the size wanted.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "base/json/json.hpp"
#include "bench/shell/command_bench_support.hpp"
#include "core/document/drawings/drawing_results.hpp"
#include "core/document/drawings/new_drawing.hpp"
#include "core/document/store/model_summary.hpp"
#include "shell/control/executor/executor.hpp"
#include "shell/control/results/status_result.hpp"

namespace {

namespace control = vantorel::shell::control;
namespace doc = vantorel::core::document;
namespace json = vantorel::base::json;
namespace projection = vantorel::core::drawing::projection;

constexpr std::size_t kWantedEdges = 50'000;

std::string holed_plate_text() {
  std::string points;
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j)
      points += (points.empty() ? "" : ",") + ("[" + std::to_string(20 + 40 * i) + "," + std::to_string(15 + 30 * j) + "]");
  return R"({"schema":"vantorel.part/1","name":"plate","features":[)"
         R"({"id":"s1","type":"sketch","plane":{"base":"XY"},"profiles":[{"kind":"rect","corner":[0,0],"width":200,"height":150}]},)"
         R"({"id":"e1","type":"extrude","sketch":"s1","distance":20},)"
         R"({"id":"h1","type":"hole","plane":{"base":"XY","offset":20},"points":[)" +
         points + R"(],"kind":"simple","diameter":8,"through":true}]})";
}

// Every view's edges and pieces repeated until the views hold about
// `wanted` edges in all; copy k's ids and keys end in "~k".
void grow_views(doc::DrawingState& state, std::size_t wanted) {
  std::size_t edges = 0;
  for (const auto& v : state.views) edges += v.projection ? v.projection->edges.size() : 0;
  if (edges == 0) vantorel::bench::give_up("the drawing projected no edges");
  const std::size_t copies = (wanted + edges - 1) / edges;
  for (auto& v : state.views) {
    if (!v.projection) continue;
    auto grown = std::make_shared<projection::ProjectedView>(*v.projection);
    for (std::size_t k = 1; k < copies; ++k) {
      const std::string suffix = "~" + std::to_string(k);
      for (projection::ProjectedEdge e : v.projection->edges) {
        e.id += suffix;
        grown->edges.push_back(std::move(e));
      }
      for (projection::ProjectedPiece p : v.projection->pieces) {
        p.key += suffix;
        grown->pieces.push_back(std::move(p));
      }
    }
    v.projection = std::move(grown);
  }
}

struct DrawingFixture {
  vantorel::bench::CommandBench s;
  doc::DrawingState state;
  std::size_t edges = 0;
  DrawingFixture() {
    const std::string part = vantorel::bench::open_part_text(*s.store, holed_plate_text());
    doc::NewDrawingRequest request;
    request.source = part;
    request.views = json::parse(R"(["front","top","right","iso"])").value();
    auto made = doc::new_drawing(*s.store, request);
    if (!made) vantorel::bench::give_up(made.error().message);
    auto got = doc::get_drawing(*s.store, made.value().model_id);
    if (!got) vantorel::bench::give_up(got.error().message);
    state = std::move(got).value();
    grow_views(state, kWantedEdges);
    for (const auto& v : state.views) edges += v.projection ? v.projection->edges.size() : 0;
  }
};

DrawingFixture& drawing() {
  static DrawingFixture* f = new DrawingFixture();  // kept: its runtime's threads may outlive static teardown
  return *f;
}

void report_text(benchmark::State& state, std::size_t bytes) {
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["edges"] = static_cast<double>(drawing().edges);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}

std::size_t drawing_text_bytes() {
  static const std::size_t bytes = json::to_text(doc::drawing_state_value(drawing().state)).size();
  return bytes;
}

void BM_Drawing50kEdgesBuildValue(benchmark::State& state) {
  const auto& s = drawing().state;
  for (auto _ : state) benchmark::DoNotOptimize(doc::drawing_state_value(s));
  report_text(state, drawing_text_bytes());
}
BENCHMARK(BM_Drawing50kEdgesBuildValue)->Unit(benchmark::kMillisecond);

void BM_Drawing50kEdgesWriteValue(benchmark::State& state) {
  const json::Value value = doc::drawing_state_value(drawing().state);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = json::to_text(value);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  report_text(state, bytes);
}
BENCHMARK(BM_Drawing50kEdgesWriteValue)->Unit(benchmark::kMillisecond);

void BM_Drawing50kEdgesBuildAndWrite(benchmark::State& state) {
  const auto& s = drawing().state;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = json::to_text(doc::drawing_state_value(s));
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  report_text(state, bytes);
}
BENCHMARK(BM_Drawing50kEdgesBuildAndWrite)->Unit(benchmark::kMillisecond);

void BM_Drawing50kEdgesStateText(benchmark::State& state) {
  const auto& s = drawing().state;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = doc::drawing_state_json(s);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  report_text(state, bytes);
}
BENCHMARK(BM_Drawing50kEdgesStateText)->Unit(benchmark::kMillisecond);

void BM_GetDocument500Features(benchmark::State& state) {
  vantorel::bench::CommandBench s;
  const std::string id = vantorel::bench::open_part_text(*s.store, vantorel::bench::part_500_text());
  control::ControlParams params;
  params.params = json::parse(R"({"modelId":")" + id + "\"}").value();
  params.model_id = id;
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto result = control::control_operation_result_json(*s.store, "get_document", params);
    if (!result) {
      state.SkipWithError(result.error().message.c_str());
      break;
    }
    const std::string text = json::to_text(result.value().value);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}
BENCHMARK(BM_GetDocument500Features)->Unit(benchmark::kMillisecond);

void BM_Status50Models(benchmark::State& state) {
  vantorel::bench::CommandBench s;
  const std::string text = vantorel::bench::part_text(2);  // ten features, six bodies
  for (int i = 0; i < 50; ++i) vantorel::bench::open_part_text(*s.store, text);
  const std::string kernel(s.store->kernel()->name());
  std::size_t bytes = 0;
  for (auto _ : state) {
    const json::Value status =
        control::control_model_json(doc::summarize_open_models(*s.store), std::nullopt, "1.0.0", kernel, true);
    const std::string out = json::to_text(status);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Status50Models)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
