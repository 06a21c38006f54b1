// The minimum-distance search between two tessellated bodies: two spheres
// of about 100,000 triangles each, one face per latitude band, a gap of
// 1 mm between them. Reports the hierarchy's node count beside the time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "core/check/measure/distance_search.hpp"

namespace {

namespace check = vantorel::core::check;
using check::DistancePrimitive;
using check::Point3;

std::vector<DistancePrimitive> sphere(double cx, double radius, int rings, int segments) {
  std::vector<DistancePrimitive> out;
  // Column `segments` has phi = 2π and meets column 0 again up to rounding, so the surface closes
  // without wrapping j.
  auto at = [&](int i, int j) {
    const double theta = std::numbers::pi * i / rings, phi = 2 * std::numbers::pi * j / segments;
    return Point3{cx + radius * std::sin(theta) * std::cos(phi), radius * std::sin(theta) * std::sin(phi),
                  radius * std::cos(theta)};
  };
  for (int i = 0; i < rings; ++i) {
    for (int j = 0; j < segments; ++j) {
      // Ten rings share a group: ring 37 goes to group 3, and 200 rings make 20 groups.
      const auto group = static_cast<std::uint32_t>(i / 10);
      // Each grid cell is split in two, so 200 rings of 250 segments give 100,000 triangles. At
      // the poles one of the two shrinks to almost no area, because a whole row of points falls
      // together there.
      out.push_back(DistancePrimitive::triangle(at(i, j), at(i + 1, j), at(i + 1, j + 1), group));
      out.push_back(DistancePrimitive::triangle(at(i, j), at(i + 1, j + 1), at(i, j + 1), group));
    }
  }
  return out;
}

void BuildHierarchy(benchmark::State& state) {
  const auto a = sphere(0, 10, 200, 250);
  std::size_t nodes = 0;
  for (auto _ : state) {
    const auto bvh = check::build_primitive_bvh(a);
    nodes = bvh.nodes.size();
    benchmark::DoNotOptimize(nodes);
  }
  state.counters["triangles"] = static_cast<double>(a.size());
  state.counters["nodes"] = static_cast<double>(nodes);
}
BENCHMARK(BuildHierarchy)->Unit(benchmark::kMillisecond);

void NearestPairs(benchmark::State& state) {
  const auto a = sphere(0, 10, 200, 250);
  // Centres 21 apart less two radii of 10 leave the gap of 1. Both grid counts are even, so each
  // sphere has a vertex on the x axis, at 10 and at 11, and the meshes keep that gap.
  const auto b = sphere(21, 10, 200, 250);
  // Built outside the loop, so the time is that of the search alone.
  const auto ha = check::build_primitive_bvh(a), hb = check::build_primitive_bvh(b);
  std::size_t candidates = 0;
  for (auto _ : state) {
    const auto found = check::nearest_primitive_pairs(ha, hb, 0.05);
    candidates = found.size();
    benchmark::DoNotOptimize(candidates);
  }
  state.counters["candidates"] = static_cast<double>(candidates);
  state.counters["nodes"] = static_cast<double>(ha.nodes.size() + hb.nodes.size());
}
BENCHMARK(NearestPairs)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
