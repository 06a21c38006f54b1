// Applying a hole feature's tools to a plate:
//   plate_holes/batched  N through holes in a 200 × 200 × 5 plate, applied as
//                        one feature (runs of cuts grouped by the kernel and
//                        cut once per cluster);
//   plate_holes/single   the same holes cut one by one.
// Counters: booleans (kernel cuts made) and volume_error (measured volume
// against the hand-computed one, relative).
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "core/regen/features/apply_tools.hpp"
#include "core/regen/features/combine.hpp"
#include "kernel/adapter/kernel_object.hpp"

namespace {

namespace regen = vantorel::core::regen;
namespace part = vantorel::core::part;

const regen::KernelOperations& kernel() {
  static const auto k = vantorel::kernel::adapter::make_kernel();
  return *k->operations();
}

std::vector<regen::ToolSolid> holes(int n) {
  std::vector<regen::ToolSolid> out;
  const int side = static_cast<int>(std::ceil(std::sqrt(n)));
  const double pitch = 200.0 / side;
  for (int i = 0; i < n; ++i) {
    const double x = pitch * (i % side + 0.5), y = pitch * (i / side + 0.5);
    out.push_back({std::nullopt, kernel().cylinder({x, y, -1}, {0, 0, 1}, pitch / 4, 7).value(),
                   part::BodyOperation::kCut});
  }
  return out;
}

void plate_holes(benchmark::State& state, bool batched) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<regen::ToolSolid> tools = holes(n);
  const double pitch = 200.0 / std::ceil(std::sqrt(n));
  const double exact = 200.0 * 200.0 * 5 - n * std::numbers::pi * (pitch / 4) * (pitch / 4) * 5;
  part::PartDocument document;
  part::ParameterScope scope;
  // The cuts the batched form makes: one per cluster, counted outside the
  // timed loop.
  double booleans = n;
  if (batched) {
    regen::RegenContext scratch(kernel(), document, scope);
    std::vector<regen::ToolSolid> pending = tools, out;
    regen::flush_cut_batch(scratch, pending, out);
    booleans = static_cast<double>(out.size());
  }
  double error = 0;
  for (auto _ : state) {
    regen::RegenContext context(kernel(), document, scope);
    context.bodies.push_back({"b0", "Body 1", kernel().box({0, 0, 0}, {200, 200, 5}).value()});
    if (batched) {
      if (!regen::apply_feature_tools(context, tools)) state.SkipWithError("a cut failed");
    } else {
      for (const auto& tool : tools)
        if (!regen::combine_feature_result(context, tool.solid, tool.operation, tool.target))
          state.SkipWithError("a cut failed");
    }
    const double volume = kernel().mass_properties(context.bodies[0].body).value().volume;
    error = std::abs(volume - exact) / exact;
  }
  state.counters["booleans"] = booleans;
  state.counters["volume_error"] = error;
}

BENCHMARK_CAPTURE(plate_holes, batched, true)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(plate_holes, single, false)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
