// Parameter searches on fillet curves. Notation: C(t) the curve point, C′
// and C″ its derivatives, P the point to invert, f(t) = C′·(C − P) the
// derivative of half the squared distance and f′ = |C′|² + C″·(C − P).
// For the curve pair: K the rational curve with parameter t0, L the fillet
// curve with parameter t1, V a fixed offset, λ the offset along the common
// normal W = L′ × K′, F = K − L − V + λ·W the residual and J its Jacobian
// with the columns ∂F/∂t0 = K′ + λ·(L′ × K″), ∂F/∂t1 = −L′ + λ·(L″ × K′)
// and ∂F/∂λ = W.
#include "kernel/fillet/geometry/curve_search.hpp"

#include <cmath>
#include <limits>
#include <vector>

#include "kernel/cancel/cancel.hpp"
#include "kernel/fillet/geometry/fillet_curve_impl.hpp"
#include "kernel/fillet/geometry/tolerances.hpp"
#include "kernel/geometry/curve_inversion.hpp"
#include "kernel/geometry/presearch_counter.hpp"

namespace vantorel::kernel::fillet {
namespace {

constexpr std::size_t kNewtonSteps = 101;
constexpr std::size_t kPresearchDivisions = 50;

// Newton's method on f, with the curve supplied as a callable that returns point, first and second
// derivative together. A zero of f is any stationary distance, a farthest point included, so the
// start must already lie near the wanted foot; callers take it from a presearch.
template <class Jet>
std::optional<double> nearest_newton(const Jet& jet, const Point3& point, double t) {
  for (std::size_t step = 0; step < kNewtonSteps; ++step) {
    const detail::CurveJet j = jet(t);
    const Vector3 r = j.point - point;
    const double f = dot(j.first, r);
    const double fp = magnitude2(j.first) + dot(j.second, r);
    // Guards the division against an exact zero only. A NaN passes, then fails the step test each
    // time and runs out of steps, so it also ends in an empty result.
    if (fp == 0.0) return std::nullopt;
    const double next = t - f / fp;
    if (std::abs(next - t) <= kStepTolerance) return next;
    t = next;
  }
  return std::nullopt;
}

// Chain rule for S(u(t), v(t)). The segment is straight in (u, v), so its velocity d is constant
// and no term with a second derivative of u or v appears. For d = (0.8, 0.5) the second derivative
// is 0.64·S_uu + 0.8·S_uv + 0.25·S_vv.
detail::CurveJet segment_jet(const ParameterCurve& curve, double t) {
  const Point2 uv = curve.parameter_at(t);
  const geometry::SurfaceSecondDerivatives s = curve.surface.second_derivatives(uv.x, uv.y);
  const Vector2 d = curve.p1 - curve.p0;
  return {s.point, s.uder * d.x + s.vder * d.y,
          s.uuder * (d.x * d.x) + s.uvder * (2.0 * d.x * d.y) + s.vvder * (d.y * d.y)};
}

// Blending the two ends, instead of adding steps to lo, gives exactly lo at i = 0 and hi at i = n
// for finite ends. n must not be 0.
double sample(std::size_t i, std::size_t n, double lo, double hi) {
  const double p = static_cast<double>(i) / static_cast<double>(n);
  return p * hi + (1.0 - p) * lo;
}

}  // namespace

std::optional<double> search_nearest_parameter(const ParameterCurve& curve, const Point3& point) {
  double best_t = 0.0;
  double best_d = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i <= kPresearchDivisions; ++i) {
    const double t = static_cast<double>(i) / static_cast<double>(kPresearchDivisions);
    const double d = distance2(curve.evaluate(t), point);
    // The strict test keeps the earlier of two equally near samples and passes over NaN distances;
    // if no sample wins, Newton starts from t = 0.
    if (d < best_d) {
      best_d = d;
      best_t = t;
    }
  }
  return nearest_newton([&curve](double t) { return segment_jet(curve, t); }, point, best_t);
}

std::optional<double> search_nearest_parameter(const FilletCurve& curve, const Point3& point) {
  if (const auto* c = std::get_if<RationalCurve>(&curve.kind)) {
    const double a = c->knot_vec().front(), b = c->knot_vec().back();
    const double start = geometry::nearest_parameter_presearch(*c, point, a, b);
    return nearest_newton([c](double t) { return detail::rational_jet(*c, t); }, point, start);
  }
  if (const auto* c = std::get_if<ParameterCurve>(&curve.kind))
    return search_nearest_parameter(*c, point);
  const auto& c = std::get<IntersectionCurve>(curve.kind);
  // The parameter returned belongs to the leader, so the point is first moved to where both
  // surfaces meet. Failure of either search gives an empty result.
  const auto found = search_intersection_point(*c.surface0, *c.surface1, point);
  if (!found) return std::nullopt;
  return search_nearest_parameter(c.leader, found->point);
}

std::pair<double, double> curve_pair_presearch(const RationalCurve& c1, const FilletCurve& c2,
                                               const Vector3& offset,
                                               std::pair<double, double> s_range,
                                               std::pair<double, double> t_range, std::size_t n) {
  // Without this exit, sample() would divide 0 by 0.
  if (n == 0) return {s_range.first, t_range.first};
  // Each curve is sampled once; the grid pairs the samples.
  std::vector<double> s(n + 1), t(n + 1);
  // For n = 50 this takes 102 curve evaluations to compare 2601 pairs.
  std::vector<Point3> p(n + 1), q(n + 1);
  for (std::size_t i = 0; i <= n; ++i) {
    cancel_checkpoint();
    s[i] = sample(i, n, s_range.first, s_range.second);
    t[i] = sample(i, n, t_range.first, t_range.second);
    p[i] = c1.evaluate(s[i]);
    q[i] = c2.evaluate(t[i]);
  }
  // Counts the pairs of the grid, not the curve evaluations; the cast widens the product before it
  // is multiplied.
  geometry::add_presearch_evaluations(static_cast<std::uint64_t>(n + 1) * (n + 1));
  // The first corner stands as the answer if no pair gives a comparable distance.
  std::pair<double, double> best{s[0], t[0]};
  double best_d = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i <= n; ++i) {
    for (std::size_t j = 0; j <= n; ++j) {
      const double d = magnitude2(offset - (p[i] - q[j]));
      if (d < best_d) {
        best_d = d;
        best = {s[i], t[j]};
      }
    }
  }
  return best;
}

std::optional<std::pair<double, double>> search_curve_intersection(const RationalCurve& c1,
                                                                   const FilletCurve& c2) {
  const std::pair<double, double> s_range{c1.knot_vec().front(), c1.knot_vec().back()};
  const auto [s, t] =
      curve_pair_presearch(c1, c2, Vector3{}, s_range, c2.parameter_range(), kPresearchDivisions);
  // λ starts at 0 because a true crossing has no offset along the common normal.
  const auto found = search_curve_intersection_newton(c1, c2, Vector3{}, {s, t, 0.0});
  if (!found) return std::nullopt;
  const double gap = distance(c1.evaluate(found->t0), c2.evaluate(found->t1));
  // Newton also converges on skew curves, with λ·W bridging the gap, so the points themselves are
  // compared. Two perpendicular lines passing 1 apart converge but are rejected here. The negated
  // test turns away a NaN gap as well.
  if (!(gap < kMeetingDistance)) return std::nullopt;
  return std::pair{found->t0, found->t1};
}

// Solves J·d = F afresh at each step and subtracts d from all three unknowns together. Take K =
// (t0, 0, 0), L = (0, t1, 1), no offset and the start (0.3, 0.2, 0): F = (0.3, −0.2, −1) and d =
// (0.3, 0.2, 1), so the state becomes (0, 0, −1). The next step moves nothing and returns it.
base::Result<CurveIntersectionState, CurveIntersectionFailure> search_curve_intersection_newton(
    const RationalCurve& k, const FilletCurve& l, const Vector3& offset,
    CurveIntersectionState start) {
  CurveIntersectionState x = start;
  for (std::size_t step = 0; step < kNewtonSteps; ++step) {
    const detail::CurveJet kj = detail::rational_jet(k, x.t0);
    const Point3 lp = l.evaluate(x.t1);
    const Vector3 l1 = l.derivative(x.t1);
    const Vector3 l2 = l.second_derivative(x.t1);
    // Where the tangents are parallel or one vanishes, W is zero. It is also the third column of
    // J, so the determinant is then zero and the search stops as singular.
    const Vector3 w = cross(l1, kj.first);
    const Vector3 f = (kj.point - lp) - offset + w * x.lambda;
    const Vector3 c0 = kj.first + cross(l1, kj.second) * x.lambda;
    const Vector3 c1 = -l1 + cross(l2, kj.first) * x.lambda;
    const Vector3& c2 = w;
    const double det = dot(c0, cross(c1, c2));
    if (det == 0.0) return base::Err(CurveIntersectionFailure::SingularSystem);
    // Cramer's rule with triple products: f takes the place of c0, c1 and c2 in turn, over the
    // common determinant.
    const double d0 = dot(f, cross(c1, c2)) / det;
    const double d1 = dot(c0, cross(f, c2)) / det;
    const double d2 = dot(c0, cross(c1, f)) / det;
    // The state moves before the test, so a converged result includes its last small step.
    x = {x.t0 - d0, x.t1 - d1, x.lambda - d2};
    if (std::abs(d0) <= kStepTolerance && std::abs(d1) <= kStepTolerance &&
        std::abs(d2) <= kStepTolerance)
      return x;
  }
  return base::Err(CurveIntersectionFailure::NoConvergence);
}

}  // namespace vantorel::kernel::fillet
