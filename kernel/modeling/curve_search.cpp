// Notation: C the curve, P the target, f(t) = C′·(C − P) half the derivative
// of |C − P|², f′ = C″·(C − P) + |C′|². For a NURBS curve A, A′, A″ are the
// homogeneous derivatives and w, w′, w″ their weights; for a parameter curve
// c(t) = (u, v) is the plane curve and S the surface.
#include "kernel/modeling/curve_search.hpp"

#include <cmath>
#include <limits>
#include <utility>
#include <variant>
#include <vector>

#include "base/panic.hpp"
#include "kernel/core/overloaded.hpp"
#include "kernel/geometry/intersection_curve.hpp"
#include "kernel/geometry/model_surface.hpp"
#include "kernel/modeling/tolerances.hpp"

namespace vantorel::kernel::modeling {
namespace {

using core::Point2;
using core::Vector3;
using core::Vector4;

// Fifty steps make 51 samples, with i = 0 landing on a and i = 50 on b, so both ends of a range
// are candidates.
constexpr std::size_t kPresearchSteps = 50;

using core::Overloaded;

// The point and its first two derivatives at t.
struct Jet {
  // The derivatives are with respect to the curve's own parameter t, the same variable newton
  // steps in; a jet in any other scale would make its steps too long or too short.
  Point3 point;
  Vector3 first;
  Vector3 second;
};

// Finds a zero of f, so the result may be any stationary point of the distance, even a farthest
// one; the start decides which. With trials = 0 one step is still taken, and it counts only if it
// is already tiny. On the line from (0,0,0) to (4,0,0) with target (2.8,1,0) and t = 0.2, f =
// 4·(0.8 − 2.8) = −8 and f′ = 16, so t becomes 0.7; that step of 0.5 is too long to accept, and a
// second one of length 0 confirms it.
template <class JetAt>
std::optional<double> newton(JetAt&& jet_at, const Point3& target, double t, std::size_t trials) {
  for (std::size_t step = 0; step <= trials; ++step) {
    const Jet j = jet_at(t);
    const Vector3 d = j.point - target;
    const double f = core::dot(j.first, d);
    const double df = core::dot(j.second, d) + core::magnitude2(j.first);
    if (df == 0.0) return std::nullopt;
    const double next = t - f / df;
    if (std::abs(next - t) <= kStepTolerance) return next;
    t = next;
  }
  return std::nullopt;
}

// The first of the 51 samples (i/50)·b + (1 − i/50)·a strictly nearest to
// the target; a NaN distance never wins, so all-NaN keeps the first sample.
template <class PointAt>
double presearch(PointAt&& point_at, const Point3& target, double a, double b) {
  double best_t = a;
  double best = std::numeric_limits<double>::infinity();
  bool found = false;
  for (std::size_t i = 0; i <= kPresearchSteps; ++i) {
    const double s = static_cast<double>(i) / static_cast<double>(kPresearchSteps);
    // The tests repeat this exact expression and compare with EXPECT_EQ, so a rewrite such as a +
    // s·(b − a) may change the last bits and break them.
    const double t = s * b + (1.0 - s) * a;
    const double d2 = core::distance2(point_at(t), target);
    // The first distance that is not NaN is taken whatever its size; after that the strict
    // comparison keeps the earlier sample on a tie.
    if (!found ? !std::isnan(d2) : d2 < best) {
      best = d2;
      best_t = t;
      found = true;
    }
  }
  return best_t;
}

Jet bspline_jet(const geometry::BsplineCurve<Point3>& c, double t) {
  return {c.evaluate(t), c.derivative_of_order(1, t), c.derivative_of_order(2, t)};
}

// The quotient rule applied to C = A/w, which needs w ≠ 0 at t. For a quarter circle with poles
// (1,0,0,1), (h,h,0,h), (0,1,0,1) and h = √½, t = 0 gives A′ = (2h − 2, 2h, 0) and w′ = 2h − 2, so
// C′ = A′ − A·w′ = (0, 1.414, 0), tangent to the circle as it must be.
Jet nurbs_jet(const geometry::NurbsCurve<Vector4>& c, double t) {
  const auto& h = c.non_rationalized();
  const Vector4 a0 = h.derivative_of_order(0, t);
  const Vector4 a1 = h.derivative_of_order(1, t);
  const Vector4 a2 = h.derivative_of_order(2, t);
  const double w = a0.w, w1 = a1.w, w2 = a2.w;
  const Vector3 a = a0.truncate(), da = a1.truncate(), dda = a2.truncate();
  const Vector3 first = (da * w - a * w1) / (w * w);
  const Vector3 second =
      dda / w - da * w1 * 2.0 / (w * w) + a * (2.0 * w1 * w1 / (w * w * w) - w2 / (w * w));
  return {Point3::from_vec(a / w), first, second};
}

// The chain rule through the surface. The mixed term counts twice because uv and vu contribute
// alike, and the su·u2 + sv·v2 part carries the bending of the plane curve itself, which is zero
// for a straight one.
Jet parameter_curve_jet(const geometry::ParameterCurve& c, double t) {
  const core::CurveDerivatives<core::Vector2> uv = c.curve.derivatives(2, t);
  const double u = uv[0].x, v = uv[0].y;
  const geometry::Surface& s = *c.surface;
  const Vector3 su = s.u_derivative(u, v), sv = s.v_derivative(u, v);
  const Vector3 suu = s.uu_derivative(u, v), suv = s.uv_derivative(u, v),
                svv = s.vv_derivative(u, v);
  const double u1 = uv[1].x, v1 = uv[1].y, u2 = uv[2].x, v2 = uv[2].y;
  return {s.evaluate(u, v), su * u1 + sv * v1,
          suu * (u1 * u1) + suv * (2.0 * u1 * v1) + svv * (v1 * v1) + su * u2 + sv * v2};
}

// Presearch needs positions only, so its samples skip the surface derivatives that the jet
// computes.
Point3 parameter_curve_point(const geometry::ParameterCurve& c, double t) {
  const Point2 uv = c.curve.evaluate(t);
  return c.surface->evaluate(uv.x, uv.y);
}

// The foot of the perpendicular; nothing when the line has no direction
// (0/0 is no parameter).
std::optional<double> line_parameter(const geometry::Line<Point3>& line, const Point3& target) {
  const Vector3 d = line.p1 - line.p0;
  const double length2 = core::magnitude2(d);
  if (length2 == 0.0) return std::nullopt;
  return core::dot(target - line.p0, d) / length2;
}

// The span on which a full set of degree + 1 basis functions is active. Knots 0 to 6 with four
// control points have degree 2, so the range is [2, 4] rather than [0, 6].
std::pair<double, double> bspline_range(const geometry::BsplineCurve<Point3>& c) {
  const geometry::KnotVec& knots = c.knot_vec();
  const std::size_t n = c.control_points().size();
  return {knots[c.degree()], knots[n]};
}

}  // namespace

std::optional<double> search_nearest_parameter(const geometry::BsplineCurve<Point3>& curve,
                                               const Point3& target, double start,
                                               std::size_t trials) {
  return newton([&](double t) { return bspline_jet(curve, t); }, target, start, trials);
}

std::optional<double> search_nearest_parameter(const geometry::NurbsCurve<Vector4>& curve,
                                               const Point3& target, double start,
                                               std::size_t trials) {
  return newton([&](double t) { return nurbs_jet(curve, t); }, target, start, trials);
}

std::optional<double> search_nearest_parameter(const geometry::ParameterCurve& curve,
                                               const Point3& target, double start,
                                               std::size_t trials) {
  return newton([&](double t) { return parameter_curve_jet(curve, t); }, target, start, trials);
}

// A hint replaces the presearch entirely, so a poor one can settle on a different foot than no
// hint would. Lines are solved directly and ignore both hint and trials.
std::optional<double> nearest_parameter(const geometry::Curve& curve, const Point3& target,
                                        std::optional<double> hint, std::size_t trials) {
  return std::visit(
      Overloaded{
          [&](const geometry::Line<Point3>& c) { return line_parameter(c, target); },
          [&](const geometry::BsplineCurve<Point3>& c) {
            double start = 0.0;
            if (hint) {
              start = *hint;
            } else {
              const auto [a, b] = bspline_range(c);
              start = presearch([&](double t) { return c.evaluate(t); }, target, a, b);
            }
            return search_nearest_parameter(c, target, start, trials);
          },
          [&](const geometry::NurbsCurve<Vector4>& c) {
            double start = 0.0;
            if (hint) {
              start = *hint;
            } else {
              // Unlike the B-spline branch, this takes the whole knot vector; the tests pin the
              // difference, so the two ranges can't be merged.
              const geometry::KnotVec& knots = c.knot_vec();
              start = presearch([&](double t) { return c.evaluate(t); }, target, knots.front(),
                                knots.back());
            }
            return search_nearest_parameter(c, target, start, trials);
          },
          [&](const geometry::ParameterCurve& c) {
            double start = 0.0;
            if (hint) {
              start = *hint;
            } else {
              const auto [a, b] = c.curve.parameter_range();
              // An infinite end would turn the blend in presearch into 0·∞ = NaN or an infinite
              // parameter, leaving no usable samples.
              if (!std::isfinite(a) || !std::isfinite(b))
                base::panic("Parameter range is unbounded.");
              start = presearch([&](double t) { return parameter_curve_point(c, t); }, target, a,
                                b);
            }
            return search_nearest_parameter(c, target, start, trials);
          },
          [&](const geometry::IntersectionCurve& c) -> std::optional<double> {
            // The hint and the result are both parameters of the leader. For the planes z = 0 and
            // x = 0 and target (0.5, 1.5, 0.25), the point becomes (0, 1.5, 0), and a leader from
            // (0,0,0) to (0,2,0) answers 0.75. The trial count applies to each of the two searches
            // separately.
            const auto on_both =
                geometry::nearest_intersection_point(*c.surface0, *c.surface1, target, trials);
            if (!on_both) return std::nullopt;
            return nearest_parameter(*c.leader, on_both->point, hint, trials);
          },
      },
      curve.kind);
}

std::optional<double> search_parameter(const geometry::Curve& curve, const Point3& target,
                                       double hint) {
  return std::visit(
      Overloaded{
          [&](const geometry::Line<Point3>& c) { return line_parameter(c, target); },
          [&](const geometry::IntersectionCurve& c) -> std::optional<double> {
            const auto on_both = geometry::nearest_intersection_point(*c.surface0, *c.surface1,
                                                                      target, kCurveSearchTrials);
            if (!on_both) return std::nullopt;
            return search_parameter(*c.leader, on_both->point, hint);
          },
          [&](const auto& c) {
            // Overload resolution picks the Newton search for the curve's kind, so a kind added to
            // the variant without its own overload or branch fails to compile here.
            return search_nearest_parameter(c, target, hint, kCurveSearchTrials);
          },
      },
      curve.kind);
}

// The measure is not symmetric: a short piece lying on a longer curve deviates by 0, while the
// longer curve measured against the piece does not.
CurveDeviation curve_deviation(double tol, const topology::Shared<geometry::Curve>& a,
                               const topology::Shared<geometry::Curve>& b) {
  const geometry::Curve ca = a.get();
  const geometry::ParameterBounds bounds_a = ca.parameter_bounds();
  if (!bounds_a.first.is_bounded() || !bounds_a.second.is_bounded()) return {false, 0.0};
  // Taken only after a's bounds pass, so an open a returns without touching b's handle.
  const geometry::Curve cb = b.get();
  const geometry::ParameterBounds bounds_b = cb.parameter_bounds();
  if (!bounds_b.first.is_bounded() || !bounds_b.second.is_bounded()) return {false, 0.0};

  constexpr std::size_t kSamples = 64;
  const double c = bounds_a.first.value, d = bounds_a.second.value;
  const double e = bounds_b.first.value, f = bounds_b.second.value;
  std::vector<std::pair<double, Point3>> samples;
  samples.reserve(kSamples + 1);
  for (std::size_t i = 0; i <= kSamples; ++i) {
    const double t = e + static_cast<double>(i) * (f - e) / static_cast<double>(kSamples);
    samples.emplace_back(t, cb.evaluate(t));
  }
  double deviation = 0.0;
  for (std::size_t j = 0; j <= kSamples; ++j) {
    const Point3 p = ca.evaluate(c + static_cast<double>(j) * (d - c) / static_cast<double>(kSamples));
    // Starts at b's first sample so the search has a defined start even if every distance below is
    // NaN.
    double hint = samples.front().first;
    double nearest = std::numeric_limits<double>::infinity();
    double nearest2 = std::numeric_limits<double>::infinity();
    for (const auto& [t, q] : samples) {
      const double d2 = core::distance2(p, q);
      if (d2 < nearest2) {
        nearest2 = d2;
        hint = t;
      }
      const double distance = std::sqrt(d2);
      if (distance < nearest) nearest = distance;  // NaN distances are skipped
    }
    const std::optional<double> t = search_parameter(cb, p, hint);
    // The search is unclamped and may land on an extension of b. With b from (0,0,0) to (4,0,0)
    // and p = (5,0,0) it gives t = 1.25 and distance 0, though b ends one unit away; the range
    // test rejects that and falls back to the nearest sample, distance 1.
    const double distance =
        t && *t >= e && *t <= f ? core::distance(p, cb.evaluate(*t)) : nearest;
    if (distance > deviation) deviation = distance;  // NaN is skipped
    // The limit is ten times tol, so a result marked within may still deviate by more than tol. On
    // an early return the deviation covers only the points visited so far: with tol = 0.001, a
    // bulge already 0.0154 high at j = 1 ends the loop there, whatever its peak.
    if (deviation > 10.0 * tol) return {false, deviation};
  }
  return {true, deviation};
}

}  // namespace vantorel::kernel::modeling
