// The memory an open part holds for what its regeneration keeps (the
// bodies, the reports and the reuse snapshots of every feature), on parts
// opened without a geometry cache into a model store of their own:
//   rectangles/<n>   n − 1 sketches of a 20 × 10 rectangle of four lines,
//                    then one extrude of the last (1,000, 2,000, 4,000 and
//                    10,000 features);
//   polygons/<n>     n sketches of a closed polygon of 100 lines each, then
//                    one extrude of the last (100, 200 and 300 sketches).
// Counters: "heap_MB" the megabytes of heap blocks in use that the open part
// holds (the allocator's own count, unmoved by pages freed before and taken
// again), "added_MB" the resident megabytes it holds above the idle process,
// "peak_MB" the peak above idle while it opened, "open_s" the time of the
// opening, and the features it reports.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <string>

#include "base/json/json.hpp"
#include "bench/bench_support.hpp"
#include "bench/session_edits.hpp"
#include "core/document/store/model_store.hpp"
#include "core/document/store/part_edits.hpp"
#include "core/document/store/part_opening.hpp"
#include "core/part/part_document.hpp"
#include "kernel/adapter/kernel_object.hpp"

namespace {

namespace doc = vantorel::core::document;
namespace part = vantorel::core::part;
namespace regen = vantorel::core::regen;

std::string num(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

std::string line(const std::string& id, double x0, double y0, double x1, double y1) {
  return R"({"type":"line","id":")" + id + R"(","start":[)" + num(x0) + "," + num(y0) + R"(],"end":[)" + num(x1) +
         "," + num(y1) + "]}";
}

std::string sketch(int k, const std::string& entities) {
  return R"({"id":"s)" + std::to_string(k) + R"(","type":"sketch","plane":{"base":"XY"},"entities":[)" + entities +
         "]}";
}

std::string rectangle() {
  return line("a", 0, 0, 20, 0) + "," + line("b", 20, 0, 20, 10) + "," + line("c", 20, 10, 0, 10) + "," +
         line("d", 0, 10, 0, 0);
}

// A regular polygon of `sides` lines around the origin, 10 mm out.
std::string polygon(int sides) {
  std::string out;
  const auto corner = [&](int i, bool y) {
    const double angle = 2.0 * std::numbers::pi * (i % sides) / sides;
    return 10.0 * (y ? std::sin(angle) : std::cos(angle));
  };
  for (int i = 0; i < sides; ++i) {
    if (i > 0) out += ",";
    out += line("l" + std::to_string(i), corner(i, false), corner(i, true), corner(i + 1, false), corner(i + 1, true));
  }
  return out;
}

// `sketches` sketches of the given entities, then an extrude of the last.
part::PartDocument sketches_then_extrude(int sketches, const std::string& entities) {
  std::string features;
  for (int k = 0; k < sketches; ++k) features += sketch(k, entities) + ",";
  features += R"({"id":"e","type":"extrude","sketch":"s)" + std::to_string(sketches - 1) + R"(","distance":5})";
  const std::string text = R"({"schema":"vantorel.part/1","name":"many","features":[)" + features + "]}";
  auto document = part::read_part_document(vantorel::base::json::parse(text).value());
  if (!document) {
    std::fprintf(stderr, "bench part refused: %s\n", document.error().c_str());
    std::abort();
  }
  return std::move(document.value());
}

double heap_megabytes() {
  const struct mallinfo2 heap = ::mallinfo2();
  return static_cast<double>(heap.uordblks + heap.hblkhd) / (1024.0 * 1024.0);
}

void open_and_measure(benchmark::State& state, const part::PartDocument& document) {
  double heap = 0.0, added = 0.0, peak = 0.0, seconds = 0.0;
  std::size_t features = 0;
  for (auto _ : state) {
    doc::ModelStore store(vantorel::kernel::adapter::make_kernel());
    const double idle = vantorel::bench::resident_megabytes_reset();
    const double heap_before = heap_megabytes();
    const auto start = std::chrono::steady_clock::now();
    auto id = doc::open_part_file(store, document, std::nullopt, false, {}, std::nullopt);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!id) {
      state.SkipWithError(id.error().message.c_str());
      return;
    }
    heap = heap_megabytes() - heap_before;
    added = vantorel::bench::resident_megabytes_reset() - idle;
    peak = vantorel::bench::status_megabytes("VmHWM") - idle;
    const auto open = store.find_part(id.value()).value();
    std::unique_lock lock(open->state_lock());
    const regen::RegenResult& result = *open->state().result;
    features = result.features.size();
    for (const regen::FeatureReport& f : result.features)
      if (f.status != regen::FeatureStatus::kOk) state.SkipWithError(("feature " + f.id + " did not build").c_str());
  }
  state.counters["heap_MB"] = heap;
  state.counters["added_MB"] = added;
  state.counters["peak_MB"] = peak;
  state.counters["open_s"] = seconds;
  state.counters["features"] = static_cast<double>(features);
}

void rectangles(benchmark::State& state) {
  open_and_measure(state, sketches_then_extrude(static_cast<int>(state.range(0)) - 1, rectangle()));
}
BENCHMARK(rectangles)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void polygons(benchmark::State& state) {
  open_and_measure(state, sketches_then_extrude(static_cast<int>(state.range(0)), polygon(100)));
}
BENCHMARK(polygons)->Arg(100)->Arg(200)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The window session's edits made straight on the store: per box k, a
// sketch of a 5 × 5 rectangle (session/<boxes>/0) or of a circle of
// radius 3 (session/<boxes>/1, cylinders) and its extrude, two changes of the
// extrude's distance, then a new parameter or the delete of the previous
// box's extrude (5 edits a box). "heap_MB" the heap the part holds after
// the edits, "rested_MB" once the kernel's shared caches are cut back as
// the program cuts them at a pause, "history_MB" the share of it that
// emptying its undo list gives back, "closed_MB" what stays once it is
// closed and those caches emptied, "edit_s" the time of the edits,
// "next_edit_ms" that of one more change of the last extrude's distance
// after the cut.
void session(benchmark::State& state) {
  const int boxes = static_cast<int>(state.range(0));
  const bool round = state.range(1) != 0;
  double heap = 0.0, rested = 0.0, history = 0.0, closed = 0.0, seconds = 0.0, next_edit = 0.0;
  for (auto _ : state) {
    doc::ModelStore store(vantorel::kernel::adapter::make_kernel());
    const double heap_before = heap_megabytes();
    auto empty = part::read_part_document(
        vantorel::base::json::parse(R"({"schema":"vantorel.part/1","name":"Long","features":[]})").value());
    auto id = doc::open_part_file(store, std::move(empty.value()), std::nullopt, true, {}, std::nullopt);
    if (!id) {
      state.SkipWithError(id.error().message.c_str());
      return;
    }
    const auto start = std::chrono::steady_clock::now();
    const auto edit = [&](const std::string& op) {
      const vantorel::base::json::Value value = vantorel::base::json::parse(op).value();
      auto done = doc::apply_part_operations(store, id.value(), std::span(&value, 1), false, true);
      if (!done) {
        state.SkipWithError(done.error().message.c_str());
        return false;
      }
      return true;
    };
    for (int k = 0; k < boxes; ++k)
      for (const std::string& op : vantorel::bench::session_box_edits(k, round))
        if (!edit(op)) return;
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    heap = heap_megabytes() - heap_before;
    {
      const auto open = store.find_part(id.value()).value();
      std::unique_lock lock(open->state_lock());
      store.kernel()->release_at_rest();
      rested = heap_megabytes() - heap_before;
      lock.unlock();
      const auto again = std::chrono::steady_clock::now();
      if (!edit(R"({"op":"update_feature","id":"e)" + std::to_string(boxes - 1) + R"(","patch":{"distance":8}})"))
        return;
      next_edit = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - again).count();
      lock.lock();
      std::vector<doc::PartHistoryEntry> undo = std::move(open->state().undo);
      open->state().undo.clear();
      lock.unlock();
      const double with = heap_megabytes();
      undo.clear();
      undo.shrink_to_fit();
      history = with - heap_megabytes();
    }
    (void)store.close_model(id.value());
    store.kernel()->release();
    closed = heap_megabytes() - heap_before;
  }
  state.counters["heap_MB"] = heap;
  state.counters["rested_MB"] = rested;
  state.counters["history_MB"] = history;
  state.counters["closed_MB"] = closed;
  state.counters["edit_s"] = seconds;
  state.counters["next_edit_ms"] = next_edit;
}
BENCHMARK(session)->Args({80, 0})->Args({400, 0})->Args({80, 1})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The first edit after a pause on a body whose unchanged faces are costly
// to mesh: a 200 × 100 × 10 plate drilled by <holes> separate through-holes
// of diameter 4, opened, the kernel's shared caches cut back as at a pause,
// then one more hole where none was. "next_edit_ms" the time of that edit,
// "rested_MB" the heap held after the cut.
void pause(benchmark::State& state) {
  const int holes = static_cast<int>(state.range(0));
  const auto hole = [](int k, double x, double y) {
    return R"({"id":"h)" + std::to_string(k) + R"(","type":"hole","plane":{"base":"XY","offset":10},"points":[[)" +
           num(x) + "," + num(y) + R"(]],"diameter":4,"through":true})";
  };
  std::string features = R"({"id":"plate","type":"box","size":[200,100,10],"corner":[0,0,0]})";
  for (int k = 0; k < holes; ++k) features += "," + hole(k, 10 + 10 * (k % 12), 10 + 10 * (k / 12));
  double rested = 0.0, next_edit = 0.0;
  for (auto _ : state) {
    doc::ModelStore store(vantorel::kernel::adapter::make_kernel());
    const double heap_before = heap_megabytes();
    auto document = part::read_part_document(
        vantorel::base::json::parse(R"({"schema":"vantorel.part/1","name":"Plate","features":[)" + features + "]}")
            .value());
    auto id = doc::open_part_file(store, std::move(document.value()), std::nullopt, true, {}, std::nullopt);
    if (!id) {
      state.SkipWithError(id.error().message.c_str());
      return;
    }
    store.kernel()->release_at_rest();
    rested = heap_megabytes() - heap_before;
    const vantorel::base::json::Value op =
        vantorel::base::json::parse(R"({"op":"add_feature","feature":)" + hole(holes, 190, 90) + "}").value();
    const auto again = std::chrono::steady_clock::now();
    auto done = doc::apply_part_operations(store, id.value(), std::span(&op, 1), false, true);
    next_edit = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - again).count();
    if (!done) {
      state.SkipWithError(done.error().message.c_str());
      return;
    }
    (void)store.close_model(id.value());
    store.kernel()->release();
  }
  state.counters["rested_MB"] = rested;
  state.counters["next_edit_ms"] = next_edit;
}
BENCHMARK(pause)->Arg(24)->Arg(96)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
