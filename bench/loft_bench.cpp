// A smooth loft through 10 circular sections of varying radius that leaves
// the top of one cylinder and arrives at the bottom of another, both ends
// tangent to the cylinder walls; and the same loft without conditions. Also
// sweeps of a tube along a path of two straight runs and bends (an S-bend
// and a handle), turning with the path and kept parallel to itself.
// Counters: faces of the result and whether it passes the validity check
// (1 valid, 0 not), measured once outside the loop.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "kernel/adapter/bodies/face_wire_check.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/solid_validity.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "kernel/adapter/modeling/loft.hpp"
#include "kernel/adapter/modeling/primitives.hpp"
#include "kernel/api/skin/sweep_path.hpp"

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

// A ring 5/4 on the XZ plane swept up a path on XY: 15 along +Y, a left
// bend of 45° on R 12, a right bend back, 15 along +Y (an S-bend); or a
// handle: 10 up, half a turn on R 20, 10 down.
void BM_SweepBentTube(benchmark::State& state) {
  const auto kernel = adapter::make_kernel();
  skin::PlanarProfile ring;
  ring.plane.x_axis = {1, 0, 0};
  ring.plane.y_axis = {0, 0, 1};
  ring.plane.normal = {0, -1, 0};
  ring.outer = skin::CircleLoop{{0, 0}, 5};
  ring.holes.push_back(skin::CircleLoop{{0, 0}, 4});
  const auto on = [](double cx, double cy, double degrees) {
    const double a = degrees * 0.017453292519943295;
    return vantorel::kernel::core::Point3{cx + 12 * std::cos(a), cy + 12 * std::sin(a), 0};
  };
  const auto bend_end = on(-12, 15, 45);
  // The right bend's centre lies 12 beyond the end of the left one.
  const double cx = 2 * bend_end.x + 12, cy = 2 * bend_end.y - 15;
  skin::SweepSegments path;
  if (state.range(0) == 0)
    path = {{0, 0, 0},
            {skin::PathLineTo{{0, 15, 0}}, skin::PathArcTo{on(-12, 15, 22.5), bend_end},
             skin::PathArcTo{on(cx, cy, 180 + 22.5), on(cx, cy, 180)},
             skin::PathLineTo{{cx - 12, cy + 15, 0}}}};
  else
    path = {{0, 0, 0},
            {skin::PathLineTo{{0, 10, 0}}, skin::PathArcTo{{-20, 30, 0}, {-40, 10, 0}},
             skin::PathLineTo{{-40, 0, 0}}}};
  const auto orientation =
      state.range(1) == 0 ? skin::SweepOrientation::Frenet : skin::SweepOrientation::Fixed;
  for (auto _ : state)
    benchmark::DoNotOptimize(kernel->operations()->sweep_along_path(ring, path, orientation));
  report(state, kernel->operations()->sweep_along_path(ring, path, orientation));
}
BENCHMARK(BM_SweepBentTube)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->ArgNames({"handle", "fixed"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
