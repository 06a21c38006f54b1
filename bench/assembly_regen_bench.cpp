// Speed of assembly regeneration through the component loader: 200
// instances of 20 box parts (files in a temporary folder), each instance
// one of them, ten to a row.
//   cold/T   a new store each time: every part read and regenerated;
//   warm/T   one store: every source resolved by its key and answered from
//            the component cache.
// T = 1 loads on the calling thread (the worker budget held by the
// benchmark), T = 0 uses every processor. Counters: sources loaded per run.
//   drag/J   one drag step of an assembly of 100 instances of a 10 mm block
//            in ten stacks of ten held by 150 face mates (nine stacking
//            mates and six side mates a stack), on a warm store: the top
//            block of one stack pulled 3 mm sideways. J = 0: each stack
//            stands on a fixed block (ten clusters); J = 1: only the first
//            stack's base is fixed and each base is mated to the one before
//            by two more face mates (one cluster of 99 free blocks). The
//            drag starts from the first regeneration, as the page's drag
//            does from the latest one. Counters: whether the solve held
//            and its iterations.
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

struct Stacks {
  fs::path folder;
  assembly::AssemblyDocument document;
  std::shared_ptr<const vantorel::kernel::api::Kernel> kernel =
      vantorel::kernel::adapter::make_kernel();

  explicit Stacks(bool joined) {
    char pattern[] = "/tmp/vantorel-drag-bench-XXXXXX";
    folder = ::mkdtemp(pattern);
    std::ofstream(folder / "block.vtpt")
        << R"({"schema":"vantorel.part/1","name":"block","units":"mm","features":[)"
        << R"({"id":"f1","type":"box","size":[10,10,10],"corner":[0,0,0]}]})";
    std::string components, mates;
    const auto id = [](int stack, int level) { return "s" + std::to_string(stack) + "b" + std::to_string(level); };
    const auto face_mate = [&](const std::string& name, const std::string& a, const char* near_a,
                               const std::string& b, const char* near_b, bool flip) {
      mates += (mates.empty() ? "" : ",") + std::string(R"({"id":")") + name +
               R"(","type":"coincident","a":{"component":")" + a + R"(","face":{"near":[)" + near_a +
               R"(]}},"b":{"component":")" + b + R"(","face":{"near":[)" + near_b + "]}}" +
               (flip ? R"(,"flip":true)" : "") + "}";
    };
    for (int stack = 0; stack < 10; ++stack) {
      for (int level = 0; level < 10; ++level) {
        // Each block starts a little off where its mates put it.
        components += (components.empty() ? "" : ",") + std::string(R"({"id":")") + id(stack, level) +
                      R"(","source":{"path":"block.vtpt"},"transform":{"position":[)" +
                      std::to_string(40 * stack + 0.5 * level) + "," + std::to_string(0.25 * level) + "," +
                      std::to_string(11 * level) + "]}" + (level == 0 && (stack == 0 || !joined) ? R"(,"fixed":true)" : "") + "}";
        if (level == 0 && stack > 0 && joined) {
          face_mate("j" + id(stack, 0), id(stack - 1, 0), "[5,5,0]", id(stack, 0), "[5,5,0]", true);
          face_mate("k" + id(stack, 0), id(stack - 1, 0), "[5,0,5]", id(stack, 0), "[5,0,5]", true);
        }
        if (level == 0) continue;
        face_mate("m" + id(stack, level), id(stack, level - 1), "[5,5,10]", id(stack, level), "[5,5,0]", false);
        if (level <= 6) face_mate("x" + id(stack, level), id(stack, level - 1), "[0,5,5]", id(stack, level), "[0,5,5]", true);
      }
    }
    auto read = assembly::AssemblyDocument::deserialize(
        R"({"schema":"vantorel.assembly/1","name":"stacks","units":"mm","components":[)" + components +
        R"(],"mates":[)" + mates + "]}");
    document = std::move(read).value();
  }
  ~Stacks() { fs::remove_all(folder); }
};

void BM_Drag(benchmark::State& state) {
  Stacks f(state.range(0) == 1);
  auto store = std::make_shared<doc::ModelStore>(f.kernel);
  auto first = doc::regenerate_assembly_guarded(*store, f.document, f.folder, std::nullopt);
  if (!first) {
    state.SkipWithError(first.error().c_str());
    return;
  }
  const assembly::regen::AssemblyDrag drag{"s0b9", {5, 5, 95}, {8, 5, 95}};
  for (auto _ : state) {
    auto result = doc::regenerate_assembly_guarded(*store, f.document, f.folder, drag,
                                                   doc::kFlattenTriangleBudget, nullptr, &first.value());
    if (!result) {
      state.SkipWithError(result.error().c_str());
      return;
    }
    state.counters["solved"] = result->solution.solved ? 1 : 0;
    state.counters["iterations"] = static_cast<double>(result->solution.iterations);
    benchmark::DoNotOptimize(result);
  }
}

void BM_Cold(benchmark::State& state) { run(state, false); }
void BM_Warm(benchmark::State& state) { run(state, true); }

}  // namespace

BENCHMARK(BM_Cold)->Name("cold")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Warm)->Name("warm")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Drag)->Name("drag")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
