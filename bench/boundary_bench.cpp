// A boundary body through 5 sections steered by 2 guides, continuing the
// side faces of two unit cubes at both ends (tangent conditions): the first
// section lies on the top of the lower cube, the last on the bottom of the
// upper one. The guides run straight up through two opposite corners; the
// middle sections bulge out at the other two. Counters: faces of the result
// and whether it passed the validity check.
#include <benchmark/benchmark.h>

#include <vector>

#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/solid_validity.hpp"
#include "kernel/adapter/bodies/testing/adapter_test_solids.hpp"
#include "kernel/adapter/boundary/boundary_operation.hpp"

namespace {

namespace adapter = vantorel::kernel::adapter;
namespace skin = vantorel::kernel::api::skin;
using vantorel::kernel::core::Point2;

skin::PlanarProfile quad_at(double z, double bulge) {
  skin::PlanarProfile p;
  p.outer = skin::PathLoop{{skin::LineTo{{1 + bulge, -bulge}}, skin::LineTo{{1, 1}},
                            skin::LineTo{{-bulge, 1 + bulge}}, skin::LineTo{{0, 0}}},
                           Point2{0, 0}};
  p.plane.origin = {0, 0, z};
  return p;
}

void BM_BoundaryFiveSectionsTwoGuidesTangentEnds(benchmark::State& state) {
  const auto target = adapter::make_solid_handle(
      adapter::testing::solid_of({adapter::testing::cube_shell({0, 0, -1}, 1.0),
                                  adapter::testing::cube_shell({0, 0, 4}, 1.0)}));
  adapter::BoundaryInput input;
  input.start = {adapter::BoundaryConditionKind::Tangent, 1.0};
  input.end = {adapter::BoundaryConditionKind::Tangent, 1.0};
  input.sections = {quad_at(0, 0), quad_at(1, 0.2), quad_at(2, 0.3), quad_at(3, 0.2),
                    quad_at(4, 0)};
  input.guides = {{skin::LineSegment{{0, 0, 0}, {0, 0, 4}}},
                  {skin::LineSegment{{1, 1, 0}, {1, 1, 4}}}};
  double faces = 0.0, valid = 0.0;
  for (auto _ : state) {
    auto result = adapter::boundary_operation(input, target);
    if (!result.has_value()) {
      state.SkipWithError(result.error().message.c_str());
      return;
    }
    const auto& solid = *adapter::solid_from_shape(result.value()).value();
    faces = static_cast<double>(solid.boundaries()[0].faces.size());
    valid = adapter::validity_check(solid, {}).valid ? 1.0 : 0.0;
    benchmark::DoNotOptimize(result);
  }
  state.counters["faces"] = faces;
  state.counters["valid"] = valid;
}
BENCHMARK(BM_BoundaryFiveSectionsTwoGuidesTangentEnds)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
