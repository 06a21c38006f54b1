// Speed of the drawing documents service on a real part: get_drawing with
// every view projected afresh (a new source each time) and from the
// source's caches, and a batch of 50 operations run dry. The part is a block
// with a grid of 25 holes, five views (front, top, right, iso and a section).
#include <benchmark/benchmark.h>

#include <memory>
#include <mutex>
#include <string>

#include "base/json/json.hpp"
#include "core/document/drawings/drawing_batch.hpp"
#include "core/document/drawings/new_drawing.hpp"
#include "core/document/store/part_opening.hpp"
#include "kernel/adapter/kernel_object.hpp"

namespace {

namespace doc = vantorel::core::document;
namespace json = vantorel::base::json;

struct Fixture {
  std::shared_ptr<doc::ModelStore> store = std::make_shared<doc::ModelStore>(vantorel::kernel::adapter::make_kernel());
  std::string drawing;
  Fixture() {
    std::string points;
    for (int i = 0; i < 5; ++i)
      for (int j = 0; j < 5; ++j) points += (points.empty() ? "" : ",") + ("[" + std::to_string(20 + 40 * i) + "," + std::to_string(15 + 30 * j) + "]");
    const std::string part =
        R"({"schema":"vantorel.part/1","name":"plate","features":[)"
        R"({"id":"s1","type":"sketch","plane":{"base":"XY"},"profiles":[{"kind":"rect","corner":[0,0],"width":200,"height":150}]},)"
        R"({"id":"e1","type":"extrude","sketch":"s1","distance":20},)"
        R"({"id":"h1","type":"hole","plane":{"base":"XY","offset":20},"points":[)" + points +
        R"(],"kind":"simple","diameter":8,"through":true}]})";
    auto id = doc::open_part_file(*store, vantorel::core::part::read_part_document(json::parse(part).value()).value(),
                                  std::nullopt, true, {}, std::nullopt);
    if (!id) std::abort();
    doc::NewDrawingRequest request;
    request.source = id.value();
    request.views = json::parse(R"(["front","top","right","iso",
        {"type":"section","parent":"v2","plane":{"point":[100,75],"direction":"horizontal"}}])").value();
    auto made = doc::new_drawing(*store, request);
    if (!made) std::abort();
    drawing = made.value().model_id;
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void get_drawing_cold(benchmark::State& state) {
  Fixture& f = fixture();
  auto entry = f.store->find_drawing(f.drawing).value();
  for (auto _ : state) {
    {
      std::lock_guard lock(entry->source_lock);
      entry->source.reset();
    }
    auto s = doc::get_drawing(*f.store, f.drawing);
    if (!s) state.SkipWithError(s.error().message.c_str());
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(get_drawing_cold)->Unit(benchmark::kMillisecond);

void get_drawing_warm(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    auto s = doc::get_drawing(*f.store, f.drawing);
    if (!s) state.SkipWithError(s.error().message.c_str());
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(get_drawing_warm)->Unit(benchmark::kMillisecond);

void batch_50_ops(benchmark::State& state) {
  Fixture& f = fixture();
  std::string ops = "[";
  for (int i = 0; i < 50; ++i) {
    if (i > 0) ops += ",";
    ops += i % 2 == 0 ? R"({"op":"add_annotation","annotation":{"type":"note","text":"N)" + std::to_string(i) +
                            R"(","position":[)" + std::to_string(20 + i) + ",20]}}"
                      : R"({"op":"rename_drawing","name":"plan )" + std::to_string(i) + R"("})";
  }
  const auto batch = json::parse(ops + "]").value().as_array();
  for (auto _ : state) {
    auto r = doc::apply_drawing_operations(*f.store, f.drawing, batch, true);
    if (!r) state.SkipWithError(r.error().message.c_str());
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * 50);
}
BENCHMARK(batch_50_ops)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
