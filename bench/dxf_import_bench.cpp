// The DXF import into a new part, for drawings of one kind of entity (or
// of all in turn) generated in memory: the resident memory the open part
// holds afterwards and the peak during the import, both above the idle
// size before it (MB, and held bytes per byte of the file), and its time.
// Each row imports once, into a store of its own.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "base/json/json.hpp"
#include "bench/bench_support.hpp"
#include "core/document/exchange/dxf_import.hpp"
#include "core/document/opening/open_by_extension.hpp"
#include "core/document/saving/save_part.hpp"
#include "core/exchange/dxf/testing/dxf_test_support.hpp"
#include "kernel/adapter/kernel_object.hpp"

namespace {

namespace doc = vantorel::core::document;
namespace fs = std::filesystem;

void import_held(benchmark::State& state, const std::string& kind) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const std::string text = vantorel::core::exchange::testing::generated_dxf(kind, count);
  const fs::path file = fs::temp_directory_path() / ("vantorel-dxf-bench-" + kind + ".dxf");
  std::ofstream(file, std::ios::binary) << text;
  double held = 0, peak = 0, seconds = 0, entities = 0;
  for (auto _ : state) {
    auto store = std::make_shared<doc::ModelStore>(vantorel::kernel::adapter::make_kernel());
    const double before = vantorel::bench::resident_megabytes_reset();
    const auto start = std::chrono::steady_clock::now();
    {
      auto done = doc::import_dxf(*store, file.string(), vantorel::base::json::parse("{}").value());
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (!done) {
        state.SkipWithError(done.error().message.c_str());
        break;
      }
      entities = static_cast<double>(done.value().entities);
    }  // the answer's copy of the part goes; what the store holds stays
    malloc_trim(0);
    held = vantorel::bench::status_megabytes("VmRSS") - before;
    peak = vantorel::bench::status_megabytes("VmHWM") - before;
  }
  fs::remove(file);
  const double file_mb = static_cast<double>(text.size()) / (1024.0 * 1024.0);
  state.counters["entities"] = entities;
  state.counters["file_MB"] = file_mb;
  state.counters["held_MB"] = held;
  state.counters["added_peak_MB"] = peak;
  state.counters["held_per_file_byte_x"] = held / file_mb;
  state.counters["peak_per_file_byte_x"] = peak / file_mb;
  state.counters["import_s"] = seconds;
}

// The part saved from the import, opened again into a store of its own: its
// held and peak sizes as for the import (per byte of the part file here), and
// the import's held and peak sizes beside them.
void reopen_held(benchmark::State& state, const std::string& kind) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const std::string text = vantorel::core::exchange::testing::generated_dxf(kind, count);
  const fs::path file = fs::temp_directory_path() / ("vantorel-dxf-bench-reopen-" + kind + ".dxf");
  const fs::path part = fs::temp_directory_path() / ("vantorel-dxf-bench-reopen-" + kind + ".vtpt");
  std::ofstream(file, std::ios::binary) << text;
  double import_held = 0, import_peak = 0, held = 0, peak = 0, seconds = 0;
  for (auto _ : state) {
    {
      auto store = std::make_shared<doc::ModelStore>(vantorel::kernel::adapter::make_kernel());
      const double before = vantorel::bench::resident_megabytes_reset();
      std::string id;
      {
        auto done = doc::import_dxf(*store, file.string(), vantorel::base::json::parse("{}").value());
        if (!done) {
          state.SkipWithError(done.error().message.c_str());
          break;
        }
        id = done.value().model_id;
      }  // the answer's copy of the part goes; what the store holds stays
      malloc_trim(0);
      import_held = vantorel::bench::status_megabytes("VmRSS") - before;
      import_peak = vantorel::bench::status_megabytes("VmHWM") - before;
      auto saved = doc::save_part(*store, id, part.string());
      if (!saved) {
        state.SkipWithError(saved.error().message.c_str());
        break;
      }
    }
    auto store = std::make_shared<doc::ModelStore>(vantorel::kernel::adapter::make_kernel());
    const double before = vantorel::bench::resident_megabytes_reset();
    const auto start = std::chrono::steady_clock::now();
    {
      auto opened = doc::open_file(*store, part, 0.0);
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (!opened) {
        state.SkipWithError(opened.error().message.c_str());
        break;
      }
    }
    malloc_trim(0);
    held = vantorel::bench::status_megabytes("VmRSS") - before;
    peak = vantorel::bench::status_megabytes("VmHWM") - before;
  }
  const double part_mb = static_cast<double>(fs::file_size(part)) / (1024.0 * 1024.0);
  fs::remove(file);
  fs::remove(part);
  state.counters["part_file_MB"] = part_mb;
  state.counters["import_held_MB"] = import_held;
  state.counters["import_added_peak_MB"] = import_peak;
  state.counters["held_MB"] = held;
  state.counters["added_peak_MB"] = peak;
  state.counters["held_per_file_byte_x"] = held / part_mb;
  state.counters["peak_per_file_byte_x"] = peak / part_mb;
  state.counters["open_s"] = seconds;
}

void BM_DxfImportLines(benchmark::State& state) { import_held(state, "LINE"); }
void BM_DxfImportArcs(benchmark::State& state) { import_held(state, "ARC"); }
void BM_DxfImportCircles(benchmark::State& state) { import_held(state, "CIRCLE"); }
void BM_DxfImportPolylines(benchmark::State& state) { import_held(state, "LWPOLYLINE"); }
void BM_DxfImportSplines(benchmark::State& state) { import_held(state, "SPLINE"); }
void BM_DxfImportMixed(benchmark::State& state) { import_held(state, "mixed"); }
BENCHMARK(BM_DxfImportLines)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_DxfImportArcs)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_DxfImportCircles)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_DxfImportPolylines)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_DxfImportSplines)->Arg(4000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_DxfImportMixed)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// A drawing too large for any part to save: the time until it is refused
// (the row is an error when it is taken).
void refused_in(benchmark::State& state, const std::string& kind) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const std::string text = vantorel::core::exchange::testing::generated_dxf(kind, count);
  const fs::path file = fs::temp_directory_path() / ("vantorel-dxf-bench-refused-" + kind + ".dxf");
  std::ofstream(file, std::ios::binary) << text;
  double seconds = 0;
  for (auto _ : state) {
    auto store = std::make_shared<doc::ModelStore>(vantorel::kernel::adapter::make_kernel());
    const auto start = std::chrono::steady_clock::now();
    auto done = doc::import_dxf(*store, file.string(), vantorel::base::json::parse("{}").value());
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (done) {
      state.SkipWithError("the drawing was taken");
      break;
    }
  }
  fs::remove(file);
  state.counters["file_MB"] = static_cast<double>(text.size()) / (1024.0 * 1024.0);
  state.counters["refused_s"] = seconds;
}

void BM_DxfRefusedSplines(benchmark::State& state) { refused_in(state, "SPLINE"); }
BENCHMARK(BM_DxfRefusedSplines)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_DxfPartReopenArcs(benchmark::State& state) { reopen_held(state, "ARC"); }
void BM_DxfPartReopenSplines(benchmark::State& state) { reopen_held(state, "SPLINE"); }
void BM_DxfPartReopenMixed(benchmark::State& state) { reopen_held(state, "mixed"); }
BENCHMARK(BM_DxfPartReopenArcs)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_DxfPartReopenSplines)->Arg(4000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_DxfPartReopenMixed)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
// The drawings of the sizes users reported.
BENCHMARK(BM_DxfPartReopenArcs)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_DxfPartReopenSplines)->Arg(32000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_DxfPartReopenMixed)->Arg(90000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
