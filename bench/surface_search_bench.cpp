// Point searches and divisions on model surfaces: the exact-point search
// (find_parameter) and the nearest-point search (nearest_parameter), each from
// a nearby hint and without one, the nearest-point search over 10,000 points
// of a 10 × 10 rational patch, the division of a rational circle and the
// parameter grid of a bicubic saddle.
//
// Search inputs are built before the timed loop: points at interior
// parameters spread over the middle of each surface's range (fractions 0.15 …
// 0.85 of a Weyl sequence), moved off the surface along the normal for the
// nearest-point searches. A hint is the true parameter moved by 2 % of each
// range, what a caller walking along a curve on the surface would pass.
// Every search runs with 100 trials, the tessellation's default.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <optional>
#include <vector>

#include "bench/bench_support.hpp"
#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/bspline_curve.hpp"
#include "kernel/geometry/bspline_surface.hpp"
#include "kernel/geometry/exact_point.hpp"
#include "kernel/geometry/knot_vec.hpp"
#include "kernel/geometry/model_curve.hpp"
#include "kernel/geometry/model_surface.hpp"
#include "kernel/geometry/nurbs_surface.hpp"
#include "kernel/geometry/surface_normal_model.hpp"
#include "kernel/geometry/surface_search.hpp"
#include "kernel/geometry/unit_circle.hpp"
#include "kernel/traits/model_curve_division.hpp"
#include "kernel/traits/surface_division.hpp"

namespace {

using vantorel::kernel::core::Matrix4;
using vantorel::kernel::core::Point2;
using vantorel::kernel::core::Point3;
using vantorel::kernel::core::Vector3;
namespace geometry = vantorel::kernel::geometry;
namespace traits = vantorel::kernel::traits;
using vantorel::bench::run_curve_division;
using vantorel::bench::tolerance_of;
using vantorel::bench::wavy_nurbs_patch;

constexpr std::size_t kTrials = 100;

// ---- surfaces

// A rotation about z by 0.4 rad and a translation: where a placed part sits.
Matrix4 rigid_placement() {
  const double c = std::cos(0.4), s = std::sin(0.4);
  return Matrix4::from_cols({c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, 1, 0}, {1, -2, 3, 1});
}

geometry::ToroidalSurface placed_torus() {
  return geometry::ToroidalSurface{{{0, 0, 1}, 3.0, 1.0}, rigid_placement(), true};
}

// A wavy cubic profile kept off the axis, revolved about a tilted axis.
geometry::RevolutedCurve placed_revolution() {
  const geometry::Curve profile = geometry::BsplineCurve<Point3>(
      geometry::KnotVec::from_vec({0, 0, 0, 0, 1, 1, 1, 1}),
      {{2, 0, 0}, {3, 0, 1}, {2.5, 0.5, 2}, {1.5, 0, 3}});
  return geometry::RevolutedCurve{{profile, {{0.5, 0, 0}, {0.0, 0.6, 0.8}}}, rigid_placement(),
                                  true};
}

// z = x² − y² over [−5, 5]², as a bicubic Bézier patch: its control points
// are the saddle's values at the Bézier nodes, so the patch bends like it.
geometry::BsplineSurface<Point3> bicubic_saddle() {
  std::vector<std::vector<Point3>> rows;
  for (int i = 0; i < 4; ++i) {
    std::vector<Point3> row;
    for (int j = 0; j < 4; ++j) {
      const double x = -5.0 + 10.0 * i / 3.0, y = -5.0 + 10.0 * j / 3.0;
      row.emplace_back(x, y, 0.2 * (x * x - y * y));
    }
    rows.push_back(std::move(row));
  }
  return geometry::BsplineSurface<Point3>(geometry::KnotVec::bezier_knots(3),
                                          geometry::KnotVec::bezier_knots(3), std::move(rows));
}

enum class Kind { kNurbs, kTorus, kRevolution };

geometry::Surface surface_of(Kind kind) {
  switch (kind) {
    case Kind::kNurbs:
      return wavy_nurbs_patch(6, 0.8);
    case Kind::kTorus:
      return placed_torus();
    case Kind::kRevolution:
      return placed_revolution();
  }
  return placed_torus();
}

// ---- search inputs

struct SearchCase {
  std::vector<Point3> points;
  std::vector<Point2> hints;
};

// `count` points at interior parameters, moved by `offset` along the normal.
SearchCase search_case(const geometry::Surface& surface, std::size_t count, double offset) {
  const auto [ur, vr] = surface.parameter_range();
  const double u0 = ur.first.value, du = ur.second.value - u0;
  const double v0 = vr.first.value, dv = vr.second.value - v0;
  SearchCase out;
  for (std::size_t k = 0; k < count; ++k) {
    // Additive recurrences with the golden ratio and √2: an even spread.
    const double a = 0.15 + 0.7 * std::fmod(0.5 + 0.6180339887498949 * k, 1.0);
    const double b = 0.15 + 0.7 * std::fmod(0.5 + 0.4142135623730951 * k, 1.0);
    const double u = u0 + a * du, v = v0 + b * dv;
    Point3 p = surface.evaluate(u, v);
    if (offset != 0.0) p += geometry::normal(surface, u, v) * offset;
    out.points.push_back(p);
    out.hints.emplace_back(u + 0.02 * du, v - 0.02 * dv);
  }
  return out;
}

using Search = std::optional<Point2> (*)(const geometry::Surface&, const Point3&,
                                         std::optional<Point2>, std::size_t);

// Runs `search` over every point of the case per iteration: the time column
// is for all of them, points/s per search.
void run_searches(benchmark::State& state, const geometry::Surface& surface,
                  const SearchCase& input, bool hinted, Search search) {
  std::size_t found = 0;
  for (auto _ : state) {
    found = 0;
    for (std::size_t k = 0; k < input.points.size(); ++k) {
      const std::optional<Point2> hint =
          hinted ? std::optional<Point2>(input.hints[k]) : std::nullopt;
      const std::optional<Point2> uv = search(surface, input.points[k], hint, kTrials);
      found += uv.has_value() ? 1 : 0;
      benchmark::DoNotOptimize(uv);
    }
  }
  const auto count = static_cast<double>(input.points.size());
  state.counters["points"] = count;
  state.counters["points/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * count, benchmark::Counter::kIsRate);
  // Share of the searches that gave an answer (1 = all).
  state.counters["found"] = static_cast<double>(found) / count;
}

void BM_FindParameter(benchmark::State& state, Kind kind, bool hinted) {
  const geometry::Surface surface = surface_of(kind);
  const SearchCase input = search_case(surface, 64, 0.0);
  run_searches(state, surface, input, hinted, &geometry::find_parameter);
}
BENCHMARK_CAPTURE(BM_FindParameter, nurbs_free, Kind::kNurbs, false)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FindParameter, nurbs_hinted, Kind::kNurbs, true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FindParameter, torus_free, Kind::kTorus, false)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FindParameter, torus_hinted, Kind::kTorus, true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FindParameter, revolution_free, Kind::kRevolution, false)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FindParameter, revolution_hinted, Kind::kRevolution, true)
    ->Unit(benchmark::kMicrosecond);

void BM_NearestParameter(benchmark::State& state, Kind kind, bool hinted) {
  const geometry::Surface surface = surface_of(kind);
  const SearchCase input = search_case(surface, 64, 0.05);
  run_searches(state, surface, input, hinted, &geometry::nearest_parameter);
}
BENCHMARK_CAPTURE(BM_NearestParameter, torus_free, Kind::kTorus, false)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_NearestParameter, torus_hinted, Kind::kTorus, true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_NearestParameter, revolution_free, Kind::kRevolution, false)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_NearestParameter, revolution_hinted, Kind::kRevolution, true)
    ->Unit(benchmark::kMicrosecond);

// 10,000 points near a 10 × 10 rational patch, all searched per iteration:
// without a hint each search pays for the 51 × 51 start grid.
void BM_NurbsPatchNearestParameter(benchmark::State& state, bool hinted) {
  const geometry::Surface surface = wavy_nurbs_patch(10, 0.8);
  const SearchCase input = search_case(surface, 10000, 0.05);
  run_searches(state, surface, input, hinted, &geometry::nearest_parameter);
}
BENCHMARK_CAPTURE(BM_NurbsPatchNearestParameter, free_10k, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NurbsPatchNearestParameter, hinted_10k, true)
    ->Unit(benchmark::kMillisecond);

// ---- divisions

void BM_NurbsCircleModelDivision(benchmark::State& state) {
  const geometry::Curve circle = geometry::unit_circle();
  const double tol = tolerance_of(state);
  run_curve_division(state, [&] { return traits::model_curve_division(circle, 0.0, 1.0, tol); });
}
BENCHMARK(BM_NurbsCircleModelDivision)->Arg(3)->Arg(5)->Unit(benchmark::kMicrosecond);

void BM_BicubicSaddleParameterDivision(benchmark::State& state) {
  const geometry::Surface saddle = bicubic_saddle();
  const traits::ParameterRectangle unit_square{{0.0, 1.0}, {0.0, 1.0}};
  const double tol = tolerance_of(state);
  std::size_t u_count = 0, v_count = 0;
  for (auto _ : state) {
    const traits::SurfaceDivision grid =
        traits::surface_parameter_division(saddle, unit_square, tol);
    u_count = grid.u.size();
    v_count = grid.v.size();
    benchmark::DoNotOptimize(grid.u.data());
    benchmark::DoNotOptimize(grid.v.data());
  }
  state.counters["u_values"] = static_cast<double>(u_count);
  state.counters["v_values"] = static_cast<double>(v_count);
}
BENCHMARK(BM_BicubicSaddleParameterDivision)->Arg(3)->Arg(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
