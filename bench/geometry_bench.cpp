// Speed of the geometry backbone and the curve division: curve division of a
// circle and of a B-spline at two tolerances, B-spline basis functions, NURBS
// curve points with first derivatives and bicubic NURBS surface points with
// first partial derivatives.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/bench_support.hpp"
#include "kernel/geometry/bspline_curve.hpp"
#include "kernel/geometry/knot_vec.hpp"
#include "kernel/geometry/nurbs_curve.hpp"
#include "kernel/geometry/nurbs_surface.hpp"
#include "kernel/geometry/rational_derivatives.hpp"
#include "kernel/geometry/unit_circle.hpp"
#include "kernel/traits/curve_division.hpp"

namespace {

using vantorel::kernel::core::Point3;
using vantorel::kernel::geometry::BsplineCurve;
using vantorel::kernel::geometry::KnotVec;
using vantorel::kernel::geometry::NurbsSurface;
namespace traits = vantorel::kernel::traits;
using vantorel::bench::run_curve_division;
using vantorel::bench::tolerance_of;
using vantorel::bench::wavy_nurbs_patch;

// A cubic B-spline that winds in space over eight spans.
BsplineCurve<Point3> winding_cubic() {
  std::vector<Point3> points;
  for (int i = 0; i < 11; ++i)
    points.emplace_back(i, std::sin(1.3 * i) * 3.0, std::cos(0.7 * i) * 2.0);
  return BsplineCurve<Point3>(KnotVec::uniform_knot(3, 8), std::move(points));
}

void BM_CircleDivision(benchmark::State& state) {
  const auto circle = vantorel::kernel::geometry::unit_circle();
  const double tol = tolerance_of(state);
  run_curve_division(state, [&] { return traits::parameter_division(circle, 0.0, 1.0, tol); });
}
BENCHMARK(BM_CircleDivision)->Arg(3)->Arg(5);

void BM_BsplineDivision(benchmark::State& state) {
  const BsplineCurve<Point3> curve = winding_cubic();
  const double tol = tolerance_of(state);
  run_curve_division(state, [&] { return traits::parameter_division(curve, 0.0, 1.0, tol); });
}
BENCHMARK(BM_BsplineDivision)->Arg(3)->Arg(5);

void BM_BasisFunctions(benchmark::State& state) {
  const auto degree = static_cast<std::size_t>(state.range(0));
  const KnotVec knots = KnotVec::uniform_knot(degree, 16);
  double t = 0.0;
  for (auto _ : state) {
    const auto basis = knots.basis_functions(degree, 0, t);
    benchmark::DoNotOptimize(basis.value(0));
    t += 0.0078125;
    if (t > 1.0) t = 0.0;
  }
}
BENCHMARK(BM_BasisFunctions)->Arg(3)->Arg(5);

void BM_NurbsCurvePointAndDerivative(benchmark::State& state) {
  const auto circle = vantorel::kernel::geometry::unit_circle();
  double t = 0.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(circle.evaluate(t));
    benchmark::DoNotOptimize(circle.derivative(t));
    t += 0.0078125;
    if (t > 1.0) t = 0.0;
  }
}
BENCHMARK(BM_NurbsCurvePointAndDerivative);

void BM_BicubicNurbsSurfacePointAndDerivatives(benchmark::State& state) {
  // A bicubic rational patch over a 6 × 6 control grid with uneven weights.
  const NurbsSurface patch = wavy_nurbs_patch(6, 1.0);
  double u = 0.0, v = 0.5;
  for (auto _ : state) {
    benchmark::DoNotOptimize(patch.evaluate(u, v));
    benchmark::DoNotOptimize(
        vantorel::kernel::geometry::nurbs_surface_derivative_mn(patch, 1, 0, u, v));
    benchmark::DoNotOptimize(
        vantorel::kernel::geometry::nurbs_surface_derivative_mn(patch, 0, 1, u, v));
    u += 0.0078125;
    if (u > 1.0) {
      u = 0.0;
      v = v > 0.9 ? 0.0 : v + 0.125;
    }
  }
}
BENCHMARK(BM_BicubicNurbsSurfacePointAndDerivatives);

}  // namespace

BENCHMARK_MAIN();
