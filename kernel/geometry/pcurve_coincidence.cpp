/*
 * Settles coincidence by evaluating points and comparing them, not by comparing control points or
 * knots. A curve or segment tested against a NURBS curve is reduced to five samples, and span_on
 * looks each of them up on that curve before locating the two ends. The revolution test instead
 * projects given (u, v) samples onto a line and evaluates the surface at the feet. Whether a point
 * lies on a line or a B-spline is decided by projecting it first and comparing last.
 */
#include "kernel/geometry/pcurve_coincidence.hpp"

#include <array>
#include <cmath>

#include "kernel/geometry/curve_inversion.hpp"
#include "kernel/geometry/tolerances.hpp"

namespace vantorel::kernel::geometry {
namespace {

constexpr std::size_t kPassingSteps = 101;

bool uv_match(const Point2& a, const Point2& b) {
  return std::abs(a.x - b.x) <= kParameterTolerance && std::abs(a.y - b.y) <= kParameterTolerance;
}

// The presearch over the whole knot span, then the passing search from it.
std::optional<double> find_on(const NurbsCurve<Vector4>& other, const Point3& p) {
  const auto [n0, n1] = curve_span_range(other);
  return search_parameter(other, p, nearest_parameter_presearch(other, p, n0, n1));
}

// The five samples must lie on `other`; then the parameters of the start
// and of the end, the end searched from the start first.
std::optional<CurveSpan> span_on(const NurbsCurve<Vector4>& other,
                                 const std::array<Point3, 5>& samples, const Point3& start,
                                 const Point3& end) {
  for (const Point3& p : samples)
    if (!find_on(other, p)) return std::nullopt;
  const auto s0 = find_on(other, start);
  if (!s0) return std::nullopt;
  auto s1 = search_parameter(other, end, *s0);
  if (!s1) s1 = find_on(other, end);
  if (!s1) return std::nullopt;
  // Left unsorted, so the order carries the direction: a piece running backwards from 0.6 to 0
  // gives {0.6, 0.0}.
  return CurveSpan{*s0, *s1};
}

}  // namespace

bool points_match(const Point3& a, const Point3& b) {
  return std::abs(a.x - b.x) <= kPointTolerance && std::abs(a.y - b.y) <= kPointTolerance &&
         std::abs(a.z - b.z) <= kPointTolerance;
}

std::pair<double, double> curve_span_range(const BsplineCurve<Point3>& curve) {
  const KnotVec& k = curve.knot_vec();
  // For a cubic with five control points and knots 0, 0, 0, 0, 0.5, 1, 1, 1, 1 this picks k[3] = 0
  // and k[5] = 1.
  return {k[curve.degree()], k[curve.control_points().size()]};
}

std::pair<double, double> curve_span_range(const NurbsCurve<Vector4>& curve) {
  // The domain, as for the polynomial form: beyond it an unclamped curve's
  // end pieces are extended, and an extension of two curves that share
  // their first control points matches where neither curve runs.
  const KnotVec& k = curve.knot_vec();
  const std::size_t n = curve.control_points().size();
  // Keeps both indices inside the knot vector and the range from starting at or beyond its own
  // end.
  if (curve.degree() >= n || n >= k.len()) return {k.front(), k.back()};
  return {k[curve.degree()], k[n]};
}

Point3 revolution_surface_point(const RevolutedCurve& surface, const Point2& uv) {
  const auto [t, angle] = surface.entity_parameters(uv.x, uv.y);
  const Revolution& axis = surface.entity.revolution;
  const Point3 c = surface.entity.curve.evaluate(t);
  // The profile point is taken relative to the axis origin, because the matrix turns about a line
  // through zero, and is moved back afterwards.
  const Point3 turned = axis.origin + rotation_matrix(axis.axis, angle) * (c - axis.origin);
  return place_point(surface.transform, turned);
}

std::optional<UvCurve> uv_line_through_samples(std::span<const RevolutionSample> samples,
                                               const RevolutedCurve& surface, const Point2& a,
                                               const Point2& b) {
  const Vector2 d = b - a;
  const double d2 = core::dot(d, d);
  if (d2 <= kSameParameter2) return std::nullopt;
  std::optional<Point2> first, last;
  for (const RevolutionSample& sample : samples) {
    // lambda counts lengths of d from a and may leave [0, 1]: for a = (0, 0.5), b = (0, 0.6) and a
    // sample at (0, 0) it is -5, which puts the foot at (0, 0).
    const double lambda = core::dot(sample.uv - a, d) / d2;
    const Point2 foot = a + d * lambda;
    if (!points_match(revolution_surface_point(surface, foot), sample.point)) return std::nullopt;
    if (!first) first = foot;
    last = foot;
  }
  if (!first || uv_match(*first, *last)) return std::nullopt;
  return UvCurve(Line<Point2>{*first, *last});
}

std::optional<CurveSpan> bspline_curve_span_on_nurbs_curve(const BsplineCurve<Point3>& curve,
                                                           const NurbsCurve<Vector4>& other) {
  const auto [ts, te] = curve_span_range(curve);
  const std::array<Point3, 5> samples = {
      curve.evaluate(ts), curve.evaluate((3.0 * ts + te) * 0.25), curve.evaluate((ts + te) * 0.5),
      curve.evaluate((ts + 3.0 * te) * 0.25), curve.evaluate(te)};
  return span_on(other, samples, samples[0], samples[4]);
}

std::optional<CurveSpan> segment_span_on_nurbs_curve(const Line<Point3>& segment,
                                                     const NurbsCurve<Vector4>& other) {
  const Vector3 d = segment.p1 - segment.p0;
  const std::array<Point3, 5> samples = {segment.p0, segment.p0 + d * 0.25, segment.p0 + d * 0.5,
                                         segment.p0 + d * 0.75, segment.p0 + d * 1.0};
  // Passes p1 itself, since p0 + d * 1.0 can differ from it by rounding.
  return span_on(other, samples, segment.p0, segment.p1);
}

bool line_contains_point(const Line<Point3>& segment, const Point3& point) {
  const Vector3 d = segment.p1 - segment.p0;
  // With p0 equal to p1 this is 0/0, and the NaN it yields fails points_match.
  const double lambda = core::dot(point - segment.p0, d) / core::dot(d, d);
  return points_match(segment.p0 + d * lambda, point);
}

bool bspline_curve_passes_through(const BsplineCurve<Point3>& curve, const Point3& point,
                                  double start) {
  double t = start;
  for (std::size_t step = 0; step < kPassingSteps; ++step) {
    const Point3 c = curve.evaluate(t);
    const Vector3 d = curve.derivative(t);
    const double g = core::dot(d, d);
    if (g == 0.0) return false;
    const double next = t - core::dot(c - point, d) / g;
    // Settling is not enough, as the nearest point may still miss. On C(t) = (t, 0, 0) from 0.9,
    // the point (0.3, 0.1, 0) leads to t = 0.3 and then a step of zero, yet it is rejected for its
    // 0.1 in y.
    if (std::abs(next - t) <= kStepTolerance) return points_match(curve.evaluate(next), point);
    t = next;
  }
  return false;
}

}  // namespace vantorel::kernel::geometry
