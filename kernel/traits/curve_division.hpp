#pragma once
// Division of curves into polylines.
//
// A division of a curve C over (t0, t1) with tolerance tol is two lists of
// equal length n ≥ 2: params, starting with t0 and ending with t1 exactly as
// passed, and points, points[i] = C(params[i]). For t0 < t1 the adaptive and
// circle divisions have strictly increasing params.
//
// Adaptive division (every kind without a closed form). One interval
// [t0, t1] with known ends P0, P1:
//   M = P0 + (P1 − P0)·0.5                  the chord midpoint
//   p = (0.2·point_hash(M) − 0.1) + 0.5     the probe fraction, in [0.4, 0.6)
//   d² = |P0 + (P1 − P0)·p − C(t1·p + (1 − p)·t0)|²
// The interval stays one chord when tol² > d², when its midpoint
// m = (t0 + t1)·0.5 does not lie strictly inside it, when d² is not finite,
// or when the depth (100 levels) or the split budget (65536 splits per call,
// shared by the whole recursion) is spent; otherwise it splits at m, left
// half first. The probe is off-centre so that a curve symmetric about the
// span's middle still shows its deviation; it depends only on the ends, so a
// division repeats exactly. The budget is spent depth first, left before
// right: once it is gone, the part near t1 keeps its coarse chords.
//
// Closed forms: lines and polylines divide at their own vertices and ignore
// the tolerance; arcs of the unit circle divide into equal steps whose
// sagitta is min(tol, 0.8); placed conics divide their unit conic with the
// tolerance carried into the conic's own coordinates, then map the points.
//
// Every subdividing entry refuses a tolerance below 1e-6 (NaN included) with
// "tolerance must be no less than 1e-6". Adaptive divisions poll the calling
// thread's cancellation token at every split.
#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/bspline_curve.hpp"
#include "kernel/geometry/nurbs_curve.hpp"
#include "kernel/geometry/processor.hpp"
#include "kernel/geometry/unit_conic.hpp"
#include "kernel/traits/tolerances.hpp"

namespace vantorel::kernel::geometry {
template <core::PointType P>
struct Line;
template <core::PointType P>
struct Polyline;
}  // namespace vantorel::kernel::geometry

namespace vantorel::kernel::traits {

using core::Point2;
using core::Point3;

inline constexpr std::uint64_t kDivisionSplitBudget = 65536;
inline constexpr std::uint32_t kDivisionDepth = 100;
// The most equal steps that a closed-form division (circle arcs, sphere
// grids) may produce; beyond it the request is refused instead of
// allocating without bound.
inline constexpr std::uint64_t kMaxUniformDivisionSteps = 262144;

template <core::PointType P>
struct Division {
  std::vector<double> params;
  std::vector<P> points;

  friend bool operator==(const Division&, const Division&) = default;
};

// Whether tol passes the division's floor (false for NaN).
constexpr bool division_tolerance_ok(double tol) { return tol >= kMinDivisionTolerance; }
// "tolerance must be no less than 1e-6".
std::string division_tolerance_message();
[[noreturn]] void panic_division_tolerance();

// ------------------------------------------------------------ curve kinds

// A callable t ↦ point, or a curve with evaluate(t) returning a point.
template <class F>
concept CurvePointFunction = std::invocable<const F&, double> &&
    core::PointType<std::remove_cvref_t<std::invoke_result_t<const F&, double>>>;

template <class C>
concept EvaluableCurve = requires(const C& c, double t) {
  { c.evaluate(t) } -> core::PointType;
};

template <class C>
concept DividableCurve = CurvePointFunction<C> || EvaluableCurve<C>;

namespace division_detail {

template <DividableCurve C>
auto point_at(const C& curve, double t) {
  if constexpr (CurvePointFunction<C>) {
    return curve(t);
  } else {
    return curve.evaluate(t);
  }
}

// A borrowed curve behind one indirect call, so that the division's own
// arithmetic stays in one translation unit with a fixed operation order.
template <core::PointType P>
class PointSource {
 public:
  template <DividableCurve C>
  explicit PointSource(const C& curve)
      : object_(&curve), call_(+[](const void* object, double t) -> P {
          return point_at(*static_cast<const C*>(object), t);
        }) {}
  P operator()(double t) const { return call_(object_, t); }

 private:
  const void* object_;
  P (*call_)(const void*, double);
};

Division<Point2> adaptive(PointSource<Point2> curve, double t0, double t1, double tol);
Division<Point3> adaptive(PointSource<Point3> curve, double t0, double t1, double tol);
Division<Point2> subdivide(PointSource<Point2> curve, double t0, double t1, const Point2& p0,
                           const Point2& p1, double tol, std::uint32_t trials,
                           std::uint64_t& budget);
Division<Point3> subdivide(PointSource<Point3> curve, double t0, double t1, const Point3& p0,
                           const Point3& p1, double tol, std::uint32_t trials,
                           std::uint64_t& budget);

std::vector<Division<Point2>> adaptive_many(PointSource<Point2> curve, double t0, double t1,
                                            std::span<const double> tols);
std::vector<Division<Point3>> adaptive_many(PointSource<Point3> curve, double t0, double t1,
                                            std::span<const double> tols);

}  // namespace division_detail

template <DividableCurve C>
using CurvePoint =
    std::remove_cvref_t<decltype(division_detail::point_at(std::declval<const C&>(), 0.0))>;

// The adaptive division over (t0, t1): stops with the tolerance message
// below 1e-6, evaluates both ends once, then subdivides with a fresh budget
// of 65536 splits and depth 100.
template <DividableCurve C>
Division<CurvePoint<C>> adaptive_curve_division(const C& curve, double t0, double t1, double tol) {
  return division_detail::adaptive(division_detail::PointSource<CurvePoint<C>>(curve), t0, t1, tol);
}

// adaptive_curve_division at each of `tols`, in their order, bit for bit:
// when every tolerance is no finer than the first, from one subdivision at
// the first, the others read off its recorded probes (unless its budget
// ran out); otherwise each divided on its own.
template <DividableCurve C>
std::vector<Division<CurvePoint<C>>> adaptive_curve_divisions(const C& curve, double t0, double t1,
                                                              std::span<const double> tols) {
  return division_detail::adaptive_many(division_detail::PointSource<CurvePoint<C>>(curve), t0, t1,
                                        tols);
}

// One interval with its known end points, `trials` levels left and the
// caller's split budget (decreased by one per split). No tolerance check.
template <DividableCurve C>
Division<CurvePoint<C>> subdivide_curve_interval(const C& curve, double t0, double t1,
                                                 const CurvePoint<C>& p0, const CurvePoint<C>& p1,
                                                 double tol, std::uint32_t trials,
                                                 std::uint64_t& budget) {
  return division_detail::subdivide(division_detail::PointSource<CurvePoint<C>>(curve), t0, t1, p0,
                                    p1, tol, trials, budget);
}

// B-spline and rational curves, in space and in a parameter plane: the
// adaptive division of their points (rational points divided by the weight).
Division<Point3> parameter_division(const geometry::BsplineCurve<Point3>& curve, double t0,
                                    double t1, double tol);
Division<Point3> parameter_division(const geometry::NurbsCurve<core::Vector4>& curve, double t0,
                                    double t1, double tol);
std::vector<Division<Point3>> parameter_divisions(const geometry::BsplineCurve<Point3>& curve,
                                                  double t0, double t1,
                                                  std::span<const double> tols);
std::vector<Division<Point3>> parameter_divisions(const geometry::NurbsCurve<core::Vector4>& curve,
                                                  double t0, double t1,
                                                  std::span<const double> tols);
Division<Point2> parameter_division(const geometry::BsplineCurve<Point2>& curve, double t0,
                                    double t1, double tol);
Division<Point2> parameter_division(const geometry::NurbsCurve<core::Vector3>& curve, double t0,
                                    double t1, double tol);

// ------------------------------------------------------------ closed forms

// params [a, b], points p0 + (p1 − p0)·a and p0 + (p1 − p0)·b; any tolerance.
Division<Point2> line_division(const geometry::Line<Point2>& line, double a, double b);
Division<Point3> line_division(const geometry::Line<Point3>& line, double a, double b);

// [a, l + 1, …, u, b] with l, u the integer parts of a and b (truncated,
// saturating); the whole parameters carry the vertices themselves, so a
// whole b repeats the last vertex. Any tolerance. Stops with the index text
// when a whole parameter names no vertex.
Division<Point2> polyline_division(const geometry::Polyline<Point2>& polyline, double a, double b);
Division<Point3> polyline_division(const geometry::Polyline<Point3>& polyline, double a, double b);

// The unit circle (cos t, sin t) (z = 0 in space) over (a, b) in
// k + 1 equal steps, k = (b − a)/(2θ) truncated (0 for negative or NaN),
// θ = acos(1 − min(tol, 0.8)). Stops with the tolerance message below 1e-6,
// and when k exceeds kMaxUniformDivisionSteps.
template <core::PointType P>
Division<P> unit_circle_division(double a, double b, double tol);

// ------------------------------------------------------------ placed conics

// A unit conic on its range, placed in space by a Matrix4 (the conic of
// imported curves), or in a parameter plane by a Matrix3 (affine, no division).
using SpaceConic = geometry::Processor<geometry::TrimmedCurve<geometry::UnitConic>, core::Matrix4>;
using PlaneConic = geometry::Processor<geometry::TrimmedCurve<geometry::UnitConic>, core::Matrix3>;

// The unit conic is divided over its part of (a, b) (the range mirrored
// within its stored range when orientation is false) with the tolerance
// divided by the placement's largest Gram–Schmidt column norm (over the
// fourth in space); the points are then placed and the result runs from a to
// b again. The failing forms stop with "transform matrix must be
// invertible!" for dependent columns and with the tolerance message when the
// local tolerance is below 1e-6; the try forms give nothing in both cases.
Division<Point3> placed_conic_division(const SpaceConic& conic, double a, double b, double tol);
std::optional<Division<Point3>> try_placed_conic_division(const SpaceConic& conic, double a,
                                                          double b, double tol);
Division<Point2> placed_conic_division(const PlaneConic& conic, double a, double b, double tol);
std::optional<Division<Point2>> try_placed_conic_division(const PlaneConic& conic, double a,
                                                          double b, double tol);

}  // namespace vantorel::kernel::traits
