// The circular fillet surface driver on two edges: the right-angle edge
// between two planes (exact sections, one pass) and the foot of a quarter
// cylinder standing on a plane (curved contact lines, refinement). Counters:
// passes run, the returned fit (at most 1 is a fit) and the sections used.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "kernel/fillet/geometry/ball_sampling.hpp"
#include "kernel/fillet/surfaces/circular_surface.hpp"
#include "kernel/geometry/knot_vec.hpp"

namespace {

using namespace vantorel::kernel;
using core::Point3;
using core::Vector3;
using core::Vector4;
using fillet::FilletCurve;
using fillet::RationalCurve;
using geometry::KnotVec;
using geometry::NurbsSurface;

// Bilinear patch whose first parameter runs along u and second along v. Both are full side
// vectors, not unit directions: o = (0, -1, 0), u = (4, 0, 0), v = (0, 6, 0) covers x 0 to 4 and y
// -1 to 5. The order of u and v fixes the side u × v points to, so swapping them turns the normal
// round.
NurbsSurface plane(const Point3& o, const Vector3& u, const Vector3& v) {
  const auto corner = [&](double i, double j) { return core::to_homogeneous(o + u * i + v * j); };
  return NurbsSurface(KnotVec::bezier_knots(1), KnotVec::bezier_knots(1),
                      {{corner(0, 0), corner(0, 1)}, {corner(1, 0), corner(1, 1)}});
}

struct Edge {
  NurbsSurface surface0, surface1;
  FilletCurve curve;
  bool flip;
};

// Both planes run from y = -1 to 5 while the edge curve runs from y = 0 to 4, which leaves one
// unit of surface beyond each end. The normals u × v are +z for the floor and +x for the wall, so
// both point into the open quadrant.
Edge right_angle_edge() {
  return {plane({0, -1, 0}, {4, 0, 0}, {0, 6, 0}), plane({0, -1, 0}, {0, 6, 0}, {0, 0, 4}),
          RationalCurve(KnotVec::from_vec({0, 0, 1, 1}), {{0, 0, 0, 1}, {0, 4, 0, 1}}), true};
}

Edge cylinder_foot() {
  const double w = std::sqrt(2.0) / 2.0;
  const Vector4 arc[3] = {{1, 0, 0, 1}, {w, w, 0, w}, {0, 1, 0, 1}};
  std::vector<std::vector<Vector4>> rows;
  // Vector4 is homogeneous, so a rise of 2 must be added as 2 * w. The middle point gets z = 2w
  // with weight w, which divides to 2 like its neighbours; a plain 2 would bend the top rim.
  for (const Vector4& a : arc) rows.push_back({a, a + Vector4{0, 0, 2 * a.w, 0}});
  return {plane({-1, -1, 0}, {4, 0, 0}, {0, 4, 0}),
          NurbsSurface(KnotVec::bezier_knots(2), KnotVec::bezier_knots(1), rows),
          RationalCurve(KnotVec::bezier_knots(2), {arc[0], arc[1], arc[2]}), false};
}

void run(benchmark::State& state, const Edge& edge, double radius) {
  const auto count = static_cast<std::uint64_t>(state.range(0));
  const fillet::RadiusFunction law = fillet::constant_radius(radius);
  const fillet::FixedEnds ends;
  // Declared outside the loop because the counters below read the result of the last iteration.
  std::optional<fillet::CircularSurfaceFit> fit;
  for (auto _ : state) {
    fit = fillet::fit_adaptive_circular_surface({edge.surface0, edge.surface1, edge.curve, count,
                                                 law, false, edge.flip, false, false, ends});
    benchmark::DoNotOptimize(fit);
  }
  // The counters dereference fit, so an empty result has to leave here first.
  if (!fit) {
    state.SkipWithError("no surface");
    return;
  }
  state.counters["passes"] = static_cast<double>(fit->passes);
  state.counters["F"] = fit->fit;
  state.counters["sections"] = static_cast<double>(fit->sections);
}

// The edge is built before the timing loop starts, so its construction does not count.
void BM_RightAngleEdge(benchmark::State& state) { run(state, right_angle_edge(), 0.5); }
void BM_CylinderFoot(benchmark::State& state) { run(state, cylinder_foot(), 0.25); }

BENCHMARK(BM_RightAngleEdge)->Arg(8)->Arg(96)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CylinderFoot)->Arg(8)->Arg(96)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
