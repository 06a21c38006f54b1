// Speed of assembly regeneration through the component loader: 200
// instances of 20 box parts (files in a temporary folder), each instance
// one of them, ten to a row.
//   cold/T   a new store each time: every part read and regenerated;
//   warm/T   one store: every source resolved by its key and answered from
//            the component cache.
// T = 1 loads on the calling thread (the worker budget held by the
// benchmark), T = 0 uses every processor. Counters: sources loaded per run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "core/document/loading/component_loader.hpp"
#include "core/operation/scoped_thread.hpp"
#include "kernel/adapter/kernel_object.hpp"

namespace {

namespace fs = std::filesystem;
namespace doc = vantorel::core::document;
namespace assembly = vantorel::core::assembly;

constexpr int kParts = 20;
constexpr int kInstances = 200;

struct Fixture {
  fs::path folder;
  assembly::AssemblyDocument document;
  std::shared_ptr<const vantorel::kernel::api::Kernel> kernel =
      vantorel::kernel::adapter::make_kernel();

  Fixture() {
    char pattern[] = "/tmp/vantorel-asm-bench-XXXXXX";
    folder = ::mkdtemp(pattern);
    for (int p = 0; p < kParts; ++p) {
      const std::string s = std::to_string(5 + p);
      std::ofstream(folder / ("part" + std::to_string(p) + ".vtpt"))
          << R"({"schema":"vantorel.part/1","name":"part)" << p << R"(","units":"mm","features":[)"
          << R"({"id":"f1","type":"box","size":[)" << s << ",10," << s
          << R"(],"corner":[0,0,0]}]})";
    }
    std::string components;
    for (int i = 0; i < kInstances; ++i) {
      components += (i ? "," : "") + std::string(R"({"id":"c)") + std::to_string(i + 1) +
                    R"(","source":{"path":"part)" + std::to_string(i % kParts) +
                    R"(.vtpt"},"transform":{"position":[)" + std::to_string(40 * (i % 10)) + "," +
                    std::to_string(40 * (i / 10)) + ",0]}}";
    }
    document = assembly::AssemblyDocument::deserialize(
                   R"({"schema":"vantorel.assembly/1","name":"field","units":"mm","components":[)" +
                   components + "]}")
                   .value();
  }
  ~Fixture() { fs::remove_all(folder); }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void run(benchmark::State& state, bool warm) {
  Fixture& f = fixture();
  // Holding the whole worker budget leaves the loads to the calling thread.
  std::optional<vantorel::core::operation::WorkerGrant> hold;
  if (state.range(0) == 1) hold.emplace(vantorel::core::operation::scoped_worker_limit());
  auto store = std::make_shared<doc::ModelStore>(f.kernel);
  if (warm) (void)doc::regenerate_assembly_guarded(*store, f.document, f.folder, std::nullopt);
  for (auto _ : state) {
    if (!warm) store = std::make_shared<doc::ModelStore>(f.kernel);
    auto result = doc::regenerate_assembly_guarded(*store, f.document, f.folder, std::nullopt);
    if (!result) state.SkipWithError(result.error().c_str());
    benchmark::DoNotOptimize(result);
  }
  state.counters["sources"] = kParts;
}

void BM_Cold(benchmark::State& state) { run(state, false); }
void BM_Warm(benchmark::State& state) { run(state, true); }

}  // namespace

BENCHMARK(BM_Cold)->Name("cold")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Warm)->Name("warm")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
