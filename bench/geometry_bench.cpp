// Speed of the geometry backbone and the curve division: curve division of a
// circle and of a B-spline at two tolerances, B-spline basis functions, NURBS
// curve points with first derivatives and bicubic NURBS surface points with
// first partial derivatives.
//
// Point against point-with-first-derivatives rates, on a cubic curve with 64
// control points and a bicubic 16 × 16 surface (B-spline and rational forms,
// and the model surface's derivative record): each "...Point" benchmark and
// its "...PointAndD1" twin walk the same parameters, so their times compare
// directly; "...Separate" is the same work as one call per quantity.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/bench_support.hpp"
#include "kernel/geometry/bspline_curve.hpp"
#include "kernel/geometry/knot_vec.hpp"
#include "kernel/geometry/model_surface.hpp"
#include "kernel/geometry/nurbs_curve.hpp"
#include "kernel/geometry/nurbs_surface.hpp"
#include "kernel/geometry/rational_derivatives.hpp"
#include "kernel/geometry/unit_circle.hpp"
#include "kernel/traits/curve_division.hpp"

namespace {

using vantorel::kernel::core::Point3;
using vantorel::kernel::core::Vector3;
using vantorel::kernel::core::Vector4;
using vantorel::kernel::geometry::BsplineCurve;
using vantorel::kernel::geometry::BsplineSurface;
using vantorel::kernel::geometry::NurbsCurve;
using vantorel::kernel::geometry::KnotVec;
using vantorel::kernel::geometry::NurbsSurface;
namespace traits = vantorel::kernel::traits;
using vantorel::bench::run_curve_division;
using vantorel::bench::tolerance_of;
using vantorel::bench::wavy_nurbs_patch;

// A cubic B-spline that winds in space over eight spans.
BsplineCurve<Point3> winding_cubic() {
  std::vector<Point3> points;
  // Eight spans of degree 3 take 8 + 3 = 11 control points, so this bound and the knot vector
  // below must change together.
  for (int i = 0; i < 11; ++i)
    points.emplace_back(i, std::sin(1.3 * i) * 3.0, std::cos(0.7 * i) * 2.0);
  return BsplineCurve<Point3>(KnotVec::uniform_knot(3, 8), std::move(points));
}

// The circle and the tolerance are prepared once, and the lambda holds them by reference. That is
// sound because run_curve_division is called while both locals are still alive.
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
  // The number of spans stays 16 for both degrees, so the two results differ by the degree and not
  // by the length of the division.
  const KnotVec knots = KnotVec::uniform_knot(degree, 16);
  double t = 0.0;
  for (auto _ : state) {
    const auto basis = knots.basis_functions(degree, 0, t);
    benchmark::DoNotOptimize(basis.value(0));
    // The step is 1/128, which binary floating point holds exactly. t therefore lands on 1.0
    // without drift, the end of the range is evaluated too, and the next step (1.0078125) wraps to
    // 0.
    t += 0.0078125;
    if (t > 1.0) t = 0.0;
  }
}
BENCHMARK(BM_BasisFunctions)->Arg(3)->Arg(5);

// Point and derivative are two independent calls at the same t, so the time is the sum of both.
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
  // u is the fast parameter: v moves only when u has passed 1. Starting at 0.5, v takes 0.625,
  // 0.75, 0.875 and 1.0, then drops to 0 and from there visits the nine multiples of 1/8 in turn.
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
      // The test comes before the step: 0.875 is not above 0.9 and still moves on to 1.0, and only
      // 1.0 wraps. v therefore never leaves [0, 1].
      v = v > 0.9 ? 0.0 : v + 0.125;
    }
  }
}
BENCHMARK(BM_BicubicNurbsSurfacePointAndDerivatives);

// ---- point against point with first derivatives

constexpr int kCurvePoints = 64;
// Control points per direction, not spans: a cubic direction has 16 - 3 = 13 spans.
constexpr int kSurfaceSide = 16;

// 64 control points of degree 3 give 61 spans. The knot vector takes its span count from
// kCurvePoints, so the constant can change without touching this function.
BsplineCurve<Point3> long_cubic() {
  std::vector<Point3> points;
  for (int i = 0; i < kCurvePoints; ++i)
    points.emplace_back(i, std::sin(0.7 * i) * 3.0, std::cos(0.3 * i) * 2.0);
  return BsplineCurve<Point3>(KnotVec::uniform_knot(3, kCurvePoints - 3), std::move(points));
}

NurbsCurve<Vector4> long_rational_cubic() {
  std::vector<Vector4> points;
  for (int i = 0; i < kCurvePoints; ++i) {
    // The weights repeat 1, 1.25, 1.5. They have to differ, since equal weights would make the
    // curve a plain B-spline in rational form.
    const double w = 1.0 + 0.25 * (i % 3);
    // Coordinates are stored already multiplied by w. For i = 1 the x entry is 1.25 with weight
    // 1.25, which divides back to 1, so the control points sit where long_cubic puts them and just
    // the weights set the two curves apart.
    points.emplace_back(i * w, std::sin(0.7 * i) * 3.0 * w, std::cos(0.3 * i) * 2.0 * w, w);
  }
  return NurbsCurve<Vector4>(KnotVec::uniform_knot(3, kCurvePoints - 3), std::move(points));
}

// The outer index i runs with the first parameter and x, the inner index j with the second
// parameter and y. Every row must have the same length, as the net has to be rectangular.
BsplineSurface<Point3> wavy_bspline_patch() {
  std::vector<std::vector<Point3>> rows;
  for (int i = 0; i < kSurfaceSide; ++i) {
    std::vector<Point3>& row = rows.emplace_back();
    for (int j = 0; j < kSurfaceSide; ++j)
      row.emplace_back(i, j, std::sin(0.9 * i) * std::cos(1.1 * j));
  }
  const auto spans = static_cast<std::size_t>(kSurfaceSide - 3);
  return BsplineSurface<Point3>(KnotVec::uniform_knot(3, spans), KnotVec::uniform_knot(3, spans),
                                std::move(rows));
}

// Runs body(t) over 1024 parameters spread across [0, 1].
template <class Body>
void sweep_curve(benchmark::State& state, const Body& body) {
  double t = 0.0;
  for (auto _ : state) {
    body(t);
    // 1/1024 is exact in binary, so the sum gathers no rounding error and t = 1.0 is evaluated
    // before the wrap. The add and compare are timed along with body, equally for every benchmark
    // that uses this sweep.
    t += 0.0009765625;
    if (t > 1.0) t = 0.0;
  }
}

// Runs body(u, v) over a 128 × 16 parameter grid.
template <class Body>
void sweep_surface(benchmark::State& state, const Body& body) {
  // v starts half a step inside the range, so no row lies on the border v = 0 or v = 1, while u
  // does reach both of its ends.
  double u = 0.0, v = 0.03125;
  for (auto _ : state) {
    body(u, v);
    u += 0.0078125;
    if (u > 1.0) {
      u = 0.0;
      // Rows run 0.03125, 0.09375 and so on in steps of 1/16. The row at 0.84375 still advances to
      // 0.90625, which exceeds 0.9 and sends v back to the start.
      v = v > 0.9 ? 0.03125 : v + 0.0625;
    }
  }
}

// The curve is built before the sweep, so the loop times evaluation alone. The other sweeps below
// are set up the same way.
void BM_CubicCurvePoint(benchmark::State& state) {
  const BsplineCurve<Point3> curve = long_cubic();
  sweep_curve(state, [&](double t) { benchmark::DoNotOptimize(curve.evaluate(t)); });
}
BENCHMARK(BM_CubicCurvePoint);

void BM_CubicCurvePointAndD1(benchmark::State& state) {
  const BsplineCurve<Point3> curve = long_cubic();
  sweep_curve(state, [&](double t) {
    // One call delivers its results through the callback, each as a Vector3, the point included.
    // The order index is ignored because each result only has to be kept from being optimised
    // away.
    curve.for_each_derivative(1, t, [](std::size_t, const Vector3& d) {
      benchmark::DoNotOptimize(d);
    });
  });
}
BENCHMARK(BM_CubicCurvePointAndD1);

// Same curve and parameters as the twin above, but neither call can reuse what the other worked
// out for t.
void BM_CubicCurvePointAndD1Separate(benchmark::State& state) {
  const BsplineCurve<Point3> curve = long_cubic();
  sweep_curve(state, [&](double t) {
    benchmark::DoNotOptimize(curve.evaluate(t));
    benchmark::DoNotOptimize(curve.derivative(t));
  });
}
BENCHMARK(BM_CubicCurvePointAndD1Separate);

void BM_RationalCubicCurvePoint(benchmark::State& state) {
  const NurbsCurve<Vector4> curve = long_rational_cubic();
  sweep_curve(state, [&](double t) { benchmark::DoNotOptimize(curve.evaluate(t)); });
}
BENCHMARK(BM_RationalCubicCurvePoint);

void BM_RationalCubicCurvePointAndD1(benchmark::State& state) {
  const NurbsCurve<Vector4> curve = long_rational_cubic();
  // The result is kept as a whole, so neither the point nor the derivative can be dropped as
  // unused work.
  sweep_curve(state, [&](double t) { benchmark::DoNotOptimize(curve.evaluate_with_derivative(t)); });
}
BENCHMARK(BM_RationalCubicCurvePointAndD1);

void BM_BicubicSurfacePoint(benchmark::State& state) {
  const BsplineSurface<Point3> patch = wavy_bspline_patch();
  sweep_surface(state, [&](double u, double v) { benchmark::DoNotOptimize(patch.evaluate(u, v)); });
}
BENCHMARK(BM_BicubicSurfacePoint);

void BM_BicubicSurfacePointAndD1(benchmark::State& state) {
  const BsplineSurface<Point3> patch = wavy_bspline_patch();
  sweep_surface(state, [&](double u, double v) {
    benchmark::DoNotOptimize(patch.first_derivatives(u, v));
  });
}
BENCHMARK(BM_BicubicSurfacePointAndD1);

// Three calls at one (u, v), against the single first_derivatives call above. The gap between the
// two times is what sharing the work between the quantities saves.
void BM_BicubicSurfacePointAndD1Separate(benchmark::State& state) {
  const BsplineSurface<Point3> patch = wavy_bspline_patch();
  sweep_surface(state, [&](double u, double v) {
    benchmark::DoNotOptimize(patch.evaluate(u, v));
    benchmark::DoNotOptimize(patch.evaluate_derivative(1, 0, u, v));
    benchmark::DoNotOptimize(patch.evaluate_derivative(0, 1, u, v));
  });
}
BENCHMARK(BM_BicubicSurfacePointAndD1Separate);

// The patch comes from wavy_nurbs_patch and not from wavy_bspline_patch, so only its control net
// size and its parameters are matched to the non-rational benchmarks.
void BM_RationalBicubicSurfacePoint(benchmark::State& state) {
  const NurbsSurface patch = wavy_nurbs_patch(kSurfaceSide, 1.0);
  sweep_surface(state, [&](double u, double v) { benchmark::DoNotOptimize(patch.evaluate(u, v)); });
}
BENCHMARK(BM_RationalBicubicSurfacePoint);

void BM_RationalBicubicSurfacePointAndD1(benchmark::State& state) {
  const NurbsSurface patch = wavy_nurbs_patch(kSurfaceSide, 1.0);
  sweep_surface(state, [&](double u, double v) {
    benchmark::DoNotOptimize(patch.first_derivatives(u, v));
  });
}
BENCHMARK(BM_RationalBicubicSurfacePointAndD1);

// The side of a cylinder as the boolean operands carry it: a full rational
// circle of four quadratic arcs in u, a straight line in v.
NurbsSurface rational_cylinder_side() {
  const double s = std::sqrt(0.5);
  // Control polygon of the unit circle: even entries lie on the circle, odd entries are the
  // corners of the square around it. The last entry repeats the first, which closes the surface in
  // u.
  const double corners[9][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0},
                                {-1, -1}, {0, -1}, {1, -1}, {1, 0}};
  std::vector<std::vector<Vector4>> rows;
  for (int i = 0; i < 9; ++i) {
    // A quadratic arc of 90 degrees needs the middle weight cos 45° = √½. At u = 0.125 the
    // homogeneous x is 0.25 + s/2 = 0.6036 and the weight 0.5 + s/2 = 0.8536; the quotient 0.7071
    // is the point at 45 degrees on radius 1.
    const double w = i % 2 ? s : 1.0;
    rows.push_back({Vector4(corners[i][0] * w, corners[i][1] * w, 0.0, w),
                    Vector4(corners[i][0] * w, corners[i][1] * w, 3.0 * w, w)});
  }
  // Double knots at the quarters separate the four arcs. The count must fit the net: 9 rows +
  // degree 2 + 1 = 12 knots.
  return NurbsSurface(KnotVec::from_vec({0, 0, 0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1, 1, 1}),
                      KnotVec::bezier_knots(1), std::move(rows));
}

void BM_RationalCylinderSide(benchmark::State& state) {
  const NurbsSurface side = rational_cylinder_side();
  // The choice is made once, outside the sweep, so no branch on the argument is timed. Each case
  // does all the work of the one before and adds one order of derivatives.
  switch (state.range(0)) {
    case 0:
      sweep_surface(state, [&](double u, double v) { benchmark::DoNotOptimize(side.evaluate(u, v)); });
      break;
    case 1:
      sweep_surface(state, [&](double u, double v) {
        benchmark::DoNotOptimize(side.first_derivatives(u, v));
      });
      break;
    default:
      sweep_surface(state, [&](double u, double v) {
        benchmark::DoNotOptimize(side.second_derivatives(u, v));
      });
  }
}
// 0: the point, 1: with first derivatives, 2: with second derivatives.
BENCHMARK(BM_RationalCylinderSide)->Arg(0)->Arg(1)->Arg(2);

// Same patch and same sweep as BM_RationalBicubicSurfacePoint, so the difference between the two
// times is the cost of going through Surface.
void BM_ModelSurfacePoint(benchmark::State& state) {
  const vantorel::kernel::geometry::Surface surface(wavy_nurbs_patch(kSurfaceSide, 1.0));
  sweep_surface(state, [&](double u, double v) { benchmark::DoNotOptimize(surface.evaluate(u, v)); });
}
BENCHMARK(BM_ModelSurfacePoint);

void BM_ModelSurfaceDerivativesOrder1(benchmark::State& state) {
  const vantorel::kernel::geometry::Surface surface(wavy_nurbs_patch(kSurfaceSide, 1.0));
  sweep_surface(state, [&](double u, double v) {
    // One call fills the record for all orders up to 1. The three entries read below are the
    // point, the u partial and the v partial.
    const auto d = surface.derivatives(1, u, v);
    benchmark::DoNotOptimize(d(0, 0));
    benchmark::DoNotOptimize(d(1, 0));
    benchmark::DoNotOptimize(d(0, 1));
  });
}
BENCHMARK(BM_ModelSurfaceDerivativesOrder1);

}  // namespace

BENCHMARK_MAIN();
