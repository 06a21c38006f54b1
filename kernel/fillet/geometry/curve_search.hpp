#pragma once
// Parameter searches on fillet curves: the parameter of the curve point
// nearest to a point, and the parameters at which a rational curve meets a
// fillet curve. Each starts from an even sampling and refines by Newton
// steps; not converging is an empty result, never a stop. Nothing clamps a
// result to the curve's range.
#include <cstddef>
#include <optional>
#include <utility>

#include "base/result.hpp"
#include "kernel/fillet/geometry/fillet_curve.hpp"

namespace vantorel::kernel::fillet {

// The parameter of the point of `curve` nearest to `point`: a 51-sample
// presearch of the range (the first strict minimum wins), then at most 101
// Newton steps on f(t) = C′·(C − P), converged when a step moves at most
// 1e-6. An intersection curve first brings `point` onto both surfaces and
// answers with the leader's parameter of that point.
std::optional<double> search_nearest_parameter(const FilletCurve& curve, const Point3& point);
// The same for a segment on a surface, sampled at t = i/50.
std::optional<double> search_nearest_parameter(const ParameterCurve& curve, const Point3& point);

// The node (s_i, t_j) of the (n + 1) × (n + 1) grid over [s0, s1] × [t0, t1]
// (s_i = (i/n)·s1 + (1 − i/n)·s0, s outer) where |o − (C1(s_i) − C2(t_j))|²
// is smallest; the first strict minimum wins. n = 0 gives (s0, t0).
std::pair<double, double> curve_pair_presearch(const RationalCurve& c1, const FilletCurve& c2,
                                               const Vector3& offset,
                                               std::pair<double, double> s_range,
                                               std::pair<double, double> t_range, std::size_t n);

// (s, t) with C1(s) ≈ C2(t): the 51 × 51 presearch with no offset, the
// Newton search below from it, and a final test |C1(s) − C2(t)| < 1e-4.
std::optional<std::pair<double, double>> search_curve_intersection(const RationalCurve& c1,
                                                                   const FilletCurve& c2);

// The Newton search for K(t0) − L(t1) − V + λ·W = 0 with W = L′(t1) × K′(t0):
// with V = 0 a solution with λ = 0 is a crossing; for a skew pair λ measures
// the gap left along the common normal.
struct CurveIntersectionState {
  double t0;      // on the rational curve K
  double t1;      // on the fillet curve L
  double lambda;  // offset along the common normal
};
enum class CurveIntersectionFailure { SingularSystem, NoConvergence };

// At most 101 steps solved by Cramer's rule; converged when t0, t1 and λ
// each move by at most 1e-6 (a change that is not a number never
// converges). A determinant of exactly 0 is SingularSystem.
base::Result<CurveIntersectionState, CurveIntersectionFailure> search_curve_intersection_newton(
    const RationalCurve& k, const FilletCurve& l, const Vector3& offset,
    CurveIntersectionState start);

}  // namespace vantorel::kernel::fillet
