// A smooth loft through 10 circular sections of varying radius that leaves
// the top of one cylinder and arrives at the bottom of another, both ends
// tangent to the cylinder walls; and the same loft without conditions.
// Counters: faces of the result and whether it passes the validity check
// (1 valid, 0 not), measured once outside the loop.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "kernel/adapter/bodies/face_wire_check.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/solid_validity.hpp"
#include "kernel/adapter/modeling/loft.hpp"
#include "kernel/adapter/modeling/primitives.hpp"

namespace {

namespace adapter = vantorel::kernel::adapter;
namespace skin = vantorel::kernel::api::skin;

constexpr int kSections = 10;
constexpr double kSpacing = 2.0;

double radius_at(int k) { return 2.0 + 0.6 * std::sin(0.9 * k); }

std::vector<skin::PlanarProfile> sections() {
  std::vector<skin::PlanarProfile> out;
  for (int k = 0; k < kSections; ++k) {
    skin::PlanarProfile p;
    p.outer = skin::CircleLoop{{0, 0}, radius_at(k)};
    p.plane.origin = {0, 0, kSpacing * k};
    out.push_back(p);
  }
  return out;
}

std::vector<adapter::ShapeHandle> end_bodies() {
  const double top = kSpacing * (kSections - 1);
  return {adapter::cylinder_operation({0, 0, -3}, {0, 0, 1}, radius_at(0), 3).value(),
          adapter::cylinder_operation({0, 0, top}, {0, 0, 1}, radius_at(kSections - 1), 3).value()};
}

void report(benchmark::State& state,
            const vantorel::kernel::api::KernelResult<adapter::ShapeHandle>& body) {
  if (!body.has_value()) {
    state.SkipWithError(body.error().message.c_str());
    return;
  }
  const auto& solid = *adapter::solid_from_shape(body.value()).value();
  state.counters["faces"] = static_cast<double>(solid.boundaries()[0].faces.size());
  state.counters["valid"] = adapter::validity_check(solid, adapter::check_face_wires).valid ? 1 : 0;
}

void BM_LoftTenSectionsTangentEnds(benchmark::State& state) {
  const std::vector<skin::PlanarProfile> profiles = sections();
  const std::vector<adapter::ShapeHandle> bodies = end_bodies();
  for (auto _ : state)
    benchmark::DoNotOptimize(adapter::loft_operation(profiles, false, 1.0,
                                                     adapter::kLoftConditionTangent, 1.0,
                                                     adapter::kLoftConditionTangent, bodies));
  report(state, adapter::loft_operation(profiles, false, 1.0, adapter::kLoftConditionTangent, 1.0,
                                        adapter::kLoftConditionTangent, bodies));
}
BENCHMARK(BM_LoftTenSectionsTangentEnds)->Unit(benchmark::kMillisecond);

void BM_LoftTenSectionsFree(benchmark::State& state) {
  const std::vector<skin::PlanarProfile> profiles = sections();
  for (auto _ : state)
    benchmark::DoNotOptimize(adapter::loft_operation(
        profiles, false, 1.0, adapter::kLoftConditionNone, 1.0, adapter::kLoftConditionNone, {}));
  report(state, adapter::loft_operation(profiles, false, 1.0, adapter::kLoftConditionNone, 1.0,
                                        adapter::kLoftConditionNone, {}));
}
BENCHMARK(BM_LoftTenSectionsFree)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
