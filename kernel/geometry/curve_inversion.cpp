// Point inversion on curves. Notation: C(t) the curve point, C′ and C″ its
// derivatives, P the point to invert. For a rational curve A(t) is the
// homogeneous sum (its first three coordinates) and w(t) its weight, so
// C = A/w, C′ = (A′·w − A·w′)/w², C″ = A″/w − 2·A′·w′/w² + A·(2·w′²/w³ − w″/w²).
// Both forms share one template per algorithm; the forms differ only in how
// a point and a derivative are evaluated and in the range a stretch search
// samples, which the small adapters below supply.
#include "kernel/geometry/curve_inversion.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kernel/geometry/pcurve_coincidence.hpp"
#include "kernel/geometry/point_search_impl.hpp"
#include "kernel/geometry/tolerances.hpp"

namespace vantorel::kernel::geometry {
namespace {

constexpr std::size_t kPresearchDivisions = 50;
constexpr std::size_t kPassingSteps = 101;
constexpr std::size_t kNearestSteps = 31;

Point3 point_at(const BsplineCurve<Point3>& c, double t) { return c.evaluate(t); }
Point3 point_at(const NurbsCurve<Vector4>& c, double t) { return c.evaluate(t); }
Vector3 tangent_at(const BsplineCurve<Point3>& c, double t) { return c.derivative(t); }
Vector3 tangent_at(const NurbsCurve<Vector4>& c, double t) { return c.derivative(t); }

// The range a stretch search samples.
std::pair<double, double> stretch_range(const BsplineCurve<Point3>& c) {
  const KnotVec& k = c.knot_vec();
  return {k[c.degree()], k[c.control_points().size()]};
}
std::pair<double, double> stretch_range(const NurbsCurve<Vector4>& c) {
  return curve_span_range(c);
}

using point_search_detail::matches;

template <class Curve>
double presearch(const Curve& curve, const Point3& point, double a, double b) {
  double best_t = a;
  double best_d = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i <= kPresearchDivisions; ++i) {
    const double p = static_cast<double>(i) / static_cast<double>(kPresearchDivisions);
    const double t = p * b + (1.0 - p) * a;
    const double d = distance2(point, point_at(curve, t));
    if (d < best_d) {
      best_d = d;
      best_t = t;
    }
  }
  return best_t;
}

template <class Curve>
std::optional<double> passing_search(const Curve& curve, const Point3& point, double hint) {
  double t = hint;
  for (std::size_t step = 0; step < kPassingSteps; ++step) {
    const Point3 c = point_at(curve, t);
    const Vector3 d = tangent_at(curve, t);
    const double dd = dot(d, d);
    if (dd == 0.0) return std::nullopt;
    const double next = t - dot(c - point, d) / dd;
    if (std::abs(next - t) <= kStepTolerance) {
      if (matches(point_at(curve, next), point)) return next;
      return std::nullopt;
    }
    t = next;
  }
  return std::nullopt;
}

template <class Curve>
std::optional<std::pair<double, double>> stretch_search(const Curve& a, const Curve& b) {
  const auto [a0, a1] = stretch_range(a);
  const auto [b0, b1] = stretch_range(b);
  const double samples[5] = {a0, (a0 * 3.0 + a1) * 0.25, (a0 + a1) * 0.5, (3.0 * a1 + a0) * 0.25,
                             a1};
  // Each sample's parameter on b, searched from b's presearch hint. The first
  // and the last are exactly the start search and the end fallback.
  double found[5] = {};
  for (std::size_t i = 0; i < 5; ++i) {
    const Point3 p = point_at(a, samples[i]);
    const auto t = passing_search(b, p, presearch(b, p, b0, b1));
    if (!t) return std::nullopt;
    found[i] = *t;
  }
  // The end is searched from the start first, so that a closed curve ends
  // where it starts. That search is not clamped: on a rational arc whose
  // extension closes into a full circle it can land outside b's range, on a
  // parameter that is not part of b at all; then the end found from the
  // presearch (sample 4) stands.
  const double t_start = found[0];
  const auto t_end = passing_search(b, point_at(a, a1), t_start);
  const double lo = std::min(b0, b1) - kStepTolerance;
  const double hi = std::max(b0, b1) + kStepTolerance;
  const bool inside = t_end && *t_end >= lo && *t_end <= hi;
  double s0 = t_start, s1 = inside ? *t_end : found[4];
  // A closed b has its seam's point at both ends of its range, and a search
  // for a point on the seam may land at either (whichever side it starts
  // from, or the point lies on by a rounding): a half circle from 0.5 to the
  // seam was found ending at 0 instead of 1, the line of its image then ran
  // back over the other half, and the face's loop no longer closed. An end
  // at one end of b's range whose neighbouring samples run away from it is
  // the other end. (A closed curve on b keeps ending where it starts.)
  if (points_match(point_at(b, b0), point_at(b, b1)) &&
      !points_match(point_at(a, a0), point_at(a, a1))) {
    const auto other_end = [&](double s) {
      if (std::abs(s - b0) <= kStepTolerance) return b1;
      if (std::abs(s - b1) <= kStepTolerance) return b0;
      return s;
    };
    const double run = found[3] - found[1];
    if (run * (found[1] - s0) < 0.0) s0 = other_end(s0);
    if (run * (s1 - found[3]) < 0.0) s1 = other_end(s1);
  }
  return std::pair{s0, s1};
}

}  // namespace

double nearest_parameter_presearch(const BsplineCurve<Point3>& curve, const Point3& point, double a,
                                   double b) {
  return presearch(curve, point, a, b);
}
double nearest_parameter_presearch(const NurbsCurve<Vector4>& curve, const Point3& point, double a,
                                   double b) {
  return presearch(curve, point, a, b);
}

std::optional<double> search_parameter(const BsplineCurve<Point3>& curve, const Point3& point,
                                       double hint) {
  return passing_search(curve, point, hint);
}
std::optional<double> search_parameter(const NurbsCurve<Vector4>& curve, const Point3& point,
                                       double hint) {
  return passing_search(curve, point, hint);
}

std::optional<double> search_nearest_parameter(const NurbsCurve<Vector4>& curve,
                                               const Point3& point, double hint) {
  const BsplineCurve<Vector4>& h = curve.non_rationalized();
  const bool constant = h.knot_vec().front() == h.knot_vec().back();
  double t = hint;
  for (std::size_t step = 0; step < kNearestSteps; ++step) {
    if (constant) return std::nullopt;  // every derivative is zero
    const Vector4 a0 = h.derivative_of_order(0, t);
    const Vector4 a1 = h.derivative_of_order(1, t);
    const Vector4 a2 = h.derivative_of_order(2, t);
    const double w = a0.w, w1 = a1.w, w2 = a2.w;
    const Vector3 A = a0.truncate(), A1 = a1.truncate(), A2 = a2.truncate();
    const Vector3 c = A / w;
    const Vector3 d1 = (A1 * w - A * w1) / (w * w);
    const Vector3 d2 =
        A2 / w - A1 * 2.0 * w1 / (w * w) + A * (2.0 * w1 * w1 / (w * w * w) - w2 / (w * w));
    const Vector3 r = c - point.to_vec();
    const double f = dot(d1, r);
    const double df = dot(d1, d1) + dot(d2, r);
    if (df == 0.0) return std::nullopt;
    const double next = t - f / df;
    if (std::abs(next - t) <= kStepTolerance) return next;
    t = next;
  }
  return std::nullopt;
}

std::optional<std::pair<double, double>> range_on_curve(const BsplineCurve<Point3>& curve,
                                                        const BsplineCurve<Point3>& other) {
  return stretch_search(curve, other);
}
std::optional<std::pair<double, double>> range_on_curve(const NurbsCurve<Vector4>& curve,
                                                        const NurbsCurve<Vector4>& other) {
  return stretch_search(curve, other);
}

Vector4 weighted_control_point_sum(const Vector4& start, std::span<const Vector4> control_points,
                                   std::size_t first, std::span<const double> basis) {
  Vector4 sum = start;
  if (first >= control_points.size()) return sum;
  const std::size_t n = std::min(control_points.size() - first, basis.size());
  for (std::size_t i = 0; i < n; ++i) sum += control_points[first + i] * basis[i];
  return sum;
}

}  // namespace vantorel::kernel::geometry
