// The model list's answer: 1,000 summaries of 100 bodies each written in
// declaration order, against the same records as value trees written in
// key order (the form of change events).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/json/json.hpp"
#include "base/json/value.hpp"
#include "core/regen/values/model_info.hpp"
#include "shell/commands/writers/model_summary.hpp"

namespace {

namespace operation = vantorel::core::operation;
using vantorel::core::regen::ModelInfo;

// Every value comes from the indices m and b alone, so two calls with the same counts give equal
// records and both benchmarks below write the same data. No store or kernel is involved.
std::vector<ModelInfo> summaries(int models, int bodies) {
  std::vector<ModelInfo> out;
  for (int m = 0; m < models; ++m) {
    ModelInfo info;
    info.model_id = "m" + std::to_string(m);
    info.name = "Bracket " + std::to_string(m);
    info.source_path = "/work/models/bracket-" + std::to_string(m) + ".vtpt";
    info.revision = 7;
    info.dirty = m % 2 == 0;
    info.load_ms = 12.5 + m;
    info.bbox = {{-1.25, 0, 0}, {100.5, 20.25, 5}};
    for (int b = 0; b < bodies; ++b) {
      operation::BodyReport r;
      r.body_id = "b" + std::to_string(b);
      r.name = "Body " + std::to_string(b);
      // Needs info.model_id and r.body_id set first: body 7 of model 3 gets "m3/b7".
      r.mesh_path = info.model_id + "/" + r.body_id;
      r.bbox = {{0.1 * b, 0, 0}, {10.0 + b, 20.5, 5.25}};
      r.face_count = 6 + b;
      r.edge_count = 12 + b;
      r.triangle_count = 1200 + b;
      // The + 1 keeps the divisor from being zero for body 0; with 100 bodies the volumes run from
      // 1000 down to 10.
      r.volume = 1000.0 / (b + 1);
      // Taken from the index, not from the volume above: body 0 has mass 0 and body 2 has 15.7.
      r.mass = 7.85 * b;
      r.material = operation::BodyMaterial{"steel", "Steel", 7.85, false, operation::MaterialSource::kPart};
      operation::ResolvedAppearance look;
      look.color = "#8a8f99";
      look.metalness = 0.6;
      look.roughness = 0.35;
      r.appearance = look;
      info.bodies.push_back(std::move(r));
    }
    out.push_back(std::move(info));
  }
  return out;
}

void BM_ModelSummariesDirect(benchmark::State& state) {
  // Built before the loop, so the time measured covers the writing and not the making of the
  // records.
  const auto infos = summaries(1000, 100);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = vantorel::shell::commands::writers::model_summaries_text(infos);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  // Widened to 64 bits before multiplying, as this is the total over all rounds; bytes holds the
  // size of one answer.
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}
BENCHMARK(BM_ModelSummariesDirect)->Unit(benchmark::kMillisecond);

// The same records as a change event carries them: value trees written in
// key order.
void BM_ModelSummariesEventForm(benchmark::State& state) {
  const auto infos = summaries(1000, 100);
  std::size_t bytes = 0;
  for (auto _ : state) {
    // Filled anew each round, since the array is moved from below; the time therefore includes
    // building the trees as well as writing them.
    vantorel::base::json::Value::Array trees;
    for (const auto& info : infos) trees.push_back(vantorel::core::regen::to_json_value(info));
    const std::string text =
        vantorel::base::json::to_text(vantorel::base::json::Value(std::move(trees)));
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  // No byte rate is set here, so compare with the direct form by time per round.
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ModelSummariesEventForm)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
