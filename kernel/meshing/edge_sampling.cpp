#include "kernel/meshing/edge_sampling.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <variant>

#include "kernel/cancel/cancel.hpp"
#include "kernel/geometry/model_surface.hpp"
#include "kernel/meshing/tolerances.hpp"
#include "kernel/traits/model_curve_division.hpp"
#include "kernel/traits/step_curve_division.hpp"

namespace vantorel::kernel::meshing {
namespace {

using core::Point3;
using core::Vector3;

// The slack, in radians, between the turning a bound admits and the limit:
// the tangents and their angles are computed, not exact, and acos near 1
// loses about half the digits.
constexpr double kTurningSlack = 1e-3;
// Bisection rounds of the spans whose legs spread too far, and the most
// control points the refined copy may reach: beyond either the intervals are
// left to the tangents.
constexpr int kRefinementRounds = 4;
constexpr std::size_t kMaxRefinedPoints = 1024;
// The widest window, in spans, an interval may touch and still be bounded.
constexpr std::ptrdiff_t kMaxWindowSpans = 2;

bool spline_control_point(const Point3& p, Point3& out) {
  out = p;
  return true;
}

bool spline_control_point(const core::Vector4& h, Point3& out) {
  if (!(h.w > 0.0) || !std::isfinite(h.w)) return false;
  out = core::to_point(h);
  return true;
}

// The unit direction of each leg (zero for a leg of zero length), or nothing
// for a weight that is not positive or a point that is not finite.
template <class P>
std::optional<std::vector<Vector3>> unit_legs(const std::vector<P>& control_points) {
  std::vector<Vector3> legs;
  legs.reserve(control_points.size());
  Point3 previous;
  for (std::size_t i = 0; i < control_points.size(); ++i) {
    Point3 p;
    if (!spline_control_point(control_points[i], p)) return std::nullopt;
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return std::nullopt;
    if (i > 0) {
      const Vector3 leg = p - previous;
      const double l = core::magnitude(leg);
      legs.push_back(l > 0.0 ? leg / l : Vector3{});
    }
    previous = p;
  }
  return legs;
}

// Whether every two of the legs that have a length are within the angle of
// cosine `cos_limit`; false when none has one. Below a right angle a
// spherical cap is convex, so the legs' non-negative combinations keep that
// angle too: every leg lies in the cap about any one of them.
bool legs_within_angle(std::span<const Vector3> legs, double cos_limit) {
  bool any = false;
  for (std::size_t i = 0; i < legs.size(); ++i) {
    const Vector3& a = legs[i];
    if (a.x == 0.0 && a.y == 0.0 && a.z == 0.0) continue;
    any = true;
    for (std::size_t j = i + 1; j < legs.size(); ++j) {
      const Vector3& b = legs[j];
      if (b.x == 0.0 && b.y == 0.0 && b.z == 0.0) continue;
      if (!(core::dot(a, b) >= cos_limit)) return false;
    }
  }
  return any;
}

bool well_formed(const geometry::KnotVec& knots, std::size_t degree, std::size_t n) {
  if (degree == 0 || n <= degree || knots.len() != n + degree + 1) return false;
  for (std::size_t i = 0; i < knots.len(); ++i) {
    if (!std::isfinite(knots[i])) return false;
    if (i > 0 && knots[i] < knots[i - 1]) return false;
  }
  return knots[degree] < knots[n];
}

}  // namespace

// Knot insertion keeps the curve and its parametrisation, so the copy's
// spans bound the tangents the edge's own evaluation gives.
template <class P>
std::optional<SplineTurningBound> SplineTurningBound::refine(
    const geometry::BsplineCurve<P>& original, double limit) {
  const double budget = limit - kTurningSlack;
  if (!(budget > 0.0)) return std::nullopt;
  SplineTurningBound out;
  out.degree_ = original.degree();
  // Two tangents of an interval differ by at most the legs' widest angle,
  // so its turning stays within twice that; spans are refined to half of it
  // so that an interval across two of them still fits.
  out.cos_limit_ = std::cos(budget / 2.0);
  const double cos_span = std::cos(budget / 4.0);
  // Insertions inside the range keep the knots sorted and one longer than
  // the control points and the degree, so the check holds for every round.
  if (!well_formed(original.knot_vec(), out.degree_, original.control_points().size()))
    return std::nullopt;
  // The curve is copied only when a round has knots to insert: most edges'
  // spans fit at once.
  std::optional<geometry::BsplineCurve<P>> refined;
  for (int round = 0;; ++round) {
    const geometry::BsplineCurve<P>& curve = refined ? *refined : original;
    const std::vector<double>& knots = curve.knot_vec().as_slice();
    const std::size_t n = curve.control_points().size();
    std::optional<std::vector<Vector3>> legs = unit_legs(curve.control_points());
    if (!legs) return std::nullopt;
    std::vector<double> splits;
    for (std::size_t s = out.degree_; s < n; ++s) {
      if (!(knots[s] < knots[s + 1])) continue;
      const std::span<const Vector3> window(legs->data() + (s - out.degree_), out.degree_);
      if (!legs_within_angle(window, cos_span)) splits.push_back((knots[s] + knots[s + 1]) * 0.5);
    }
    if (splits.empty() || round == kRefinementRounds ||
        n + splits.size() > kMaxRefinedPoints) {
      out.knots_ = knots;
      out.legs_ = std::move(*legs);
      const std::size_t p = out.degree_;
      static_assert(kMaxWindowSpans == 2, "the table holds windows of one and two spans");
      out.fits_.assign(2 * n, 0);
      for (std::size_t lo = p; lo < n; ++lo)
        for (std::size_t w = 0; w < 2 && lo + w < n; ++w)
          out.fits_[2 * lo + w] = legs_within_angle(
              std::span<const Vector3>(out.legs_.data() + (lo - p), w + p), out.cos_limit_);
      return out;
    }
    if (!refined) refined = original;
    for (const double x : splits) refined->add_knot(x);
  }
}

std::optional<SplineTurningBound> SplineTurningBound::of(const geometry::Curve& curve,
                                                         double limit) {
  if (const auto* nurbs = std::get_if<geometry::NurbsCurve<core::Vector4>>(&curve.kind))
    return refine(nurbs->non_rationalized(), limit);
  if (const auto* bspline = std::get_if<geometry::BsplineCurve<Point3>>(&curve.kind))
    return refine(*bspline, limit);
  return std::nullopt;
}

bool SplineTurningBound::holds(double a, double b) const {
  const std::size_t p = degree_;
  const std::size_t n = knots_.size() - p - 1;
  if (!(knots_[p] <= a && a <= b && b <= knots_[n])) return false;
  // The spans whose closures hold a and b: the evaluation of an end on a
  // knot takes one of the spans that meet there.
  const auto first = knots_.begin();
  std::ptrdiff_t lo = (std::lower_bound(first, knots_.end(), a) - first) - 1;
  std::ptrdiff_t hi = (std::upper_bound(first, knots_.end(), b) - first) - 1;
  lo = std::max<std::ptrdiff_t>(lo, static_cast<std::ptrdiff_t>(p));
  hi = std::min<std::ptrdiff_t>(hi, static_cast<std::ptrdiff_t>(n) - 1);
  if (hi < lo || hi - lo >= kMaxWindowSpans) return false;
  return fits_[2 * static_cast<std::size_t>(lo) + static_cast<std::size_t>(hi - lo)] != 0;
}

namespace {

bool usable(const Vector3& d) {
  const double l = core::magnitude(d);
  return std::isfinite(l) && l > kZeroDerivative;
}

double angle_between(const Vector3& a, const Vector3& b) {
  const double c = core::dot(a, b) / (core::magnitude(a) * core::magnitude(b));
  return std::acos(std::clamp(c, -1.0, 1.0));
}

// The tangent at a parameter, taken when first asked and kept for the
// neighbouring pieces that share it: an interval's ends are the ends of its
// halves and of the intervals beside it, and a curve's tangent is a function
// of the parameter alone (an intersection curve's costs a solve).
using Tangent = std::optional<Vector3>;

template <class C>
const Vector3& tangent_at(const C& curve, double t, Tangent& cell) {
  if (!cell) cell = curve.derivative(t);
  return *cell;
}

template <class C>
void refine_by_turning(const C& curve, double a, double b, const Point3& pa, const Point3& pb, Tangent& ta,
                       Tangent& tb, double limit, unsigned depth, std::vector<Point3>& out) {
  const double m = (a + b) * 0.5;
  if (a < m && m < b && depth < kTurningDepth) {
    Tangent tm;
    const Vector3& da = tangent_at(curve, a, ta);
    const Vector3& dm = tangent_at(curve, m, tm);
    const Vector3& db = tangent_at(curve, b, tb);
    double turning = 0.0;
    if (usable(da) && usable(dm)) turning += angle_between(da, dm);
    if (usable(dm) && usable(db)) turning += angle_between(dm, db);
    if (turning > limit) {
      const Point3 pm = curve.evaluate(m);
      refine_by_turning(curve, a, m, pa, pm, ta, tm, limit, depth + 1, out);
      refine_by_turning(curve, m, b, pm, pb, tm, tb, limit, depth + 1, out);
      return;
    }
  }
  out.push_back(pb);
}

std::optional<SplineTurningBound> spline_turning_bound(const geometry::Curve& curve, double limit) {
  return SplineTurningBound::of(curve, limit);
}
std::optional<SplineTurningBound> spline_turning_bound(const geometry::step_geometry::Curve&,
                                                       double) {
  return std::nullopt;
}

// The bound of a curve under one limit, taken when first asked: a function
// of the two alone, so every division of the curve may share it.
template <class C>
class LazyTurningBound {
 public:
  LazyTurningBound(const C& curve, double limit) : curve_(curve), limit_(limit) {}
  const std::optional<SplineTurningBound>& get() {
    if (!taken_) {
      bound_ = spline_turning_bound(curve_, limit_);
      taken_ = true;
    }
    return bound_;
  }

 private:
  const C& curve_;
  double limit_;
  bool taken_ = false;
  std::optional<SplineTurningBound> bound_;
};

// A division's points with its segments split where the tangent turns by
// more than the limit.
template <class C>
std::vector<Point3> turned(const C& curve, traits::Division<Point3> division, double limit,
                           LazyTurningBound<C>& lazy_bound) {
  const std::size_t n = division.params.size();
  if (n < 2 || n != division.points.size()) return std::move(division.points);
  std::vector<Point3> out;
  out.reserve(n + 8);
  out.push_back(division.points[0]);
  std::vector<Tangent> tangents(n);
  const std::optional<SplineTurningBound>& bound = lazy_bound.get();
  for (std::size_t i = 1; i < n; ++i) {
    cancel_checkpoint();
    if (bound && bound->holds(division.params[i - 1], division.params[i])) {
      out.push_back(division.points[i]);
      continue;
    }
    refine_by_turning(curve, division.params[i - 1], division.params[i], division.points[i - 1],
                      division.points[i], tangents[i - 1], tangents[i], limit, 0, out);
  }
  return out;
}

template <class C, class Divide>
std::vector<Point3> sample(const C& curve, double tolerance, std::optional<double> angle_limit,
                           const Divide& divide) {
  const auto [t0, t1] = curve.parameter_range();
  const double limit = turning_limit(angle_limit);
  LazyTurningBound<C> bound(curve, limit);
  return turned(curve, divide(curve, t0, t1, tolerance), limit, bound);
}

}  // namespace

double turning_limit(std::optional<double> angle_limit) {
  constexpr double kRightAngle = std::numbers::pi / 2.0;
  if (!angle_limit || std::isnan(*angle_limit)) return kRightAngle;
  return std::min(*angle_limit, kRightAngle);
}

std::vector<Point3> sample_edge_polyline(const geometry::Curve& curve, double tolerance,
                                         std::optional<double> angle_limit) {
  return sample(curve, tolerance, angle_limit,
                [](const geometry::Curve& c, double a, double b, double tol) {
                  return traits::model_curve_division(c, a, b, tol);
                });
}

std::vector<std::vector<Point3>> sample_edge_polylines(const geometry::Curve& curve,
                                                       std::span<const double> tolerances,
                                                       std::optional<double> angle_limit) {
  // An intersection edge finds each point on its two surfaces, which the
  // edge holds unchanged while it is sampled.
  const auto* crossing = std::get_if<geometry::IntersectionCurve>(&curve.kind);
  const geometry::PresearchTrust trust(
      crossing ? std::get_if<geometry::NurbsSurface>(&crossing->surface0->kind) : nullptr,
      crossing ? std::get_if<geometry::NurbsSurface>(&crossing->surface1->kind) : nullptr);
  const auto [t0, t1] = curve.parameter_range();
  std::vector<traits::Division<Point3>> divisions =
      traits::model_curve_divisions(curve, t0, t1, tolerances);
  const double limit = turning_limit(angle_limit);
  LazyTurningBound<geometry::Curve> bound(curve, limit);
  std::vector<std::vector<Point3>> out;
  out.reserve(divisions.size());
  for (traits::Division<Point3>& division : divisions)
    out.push_back(turned(curve, std::move(division), limit, bound));
  return out;
}

std::vector<Point3> sample_edge_polyline(const geometry::step_geometry::Curve& curve,
                                         double tolerance, std::optional<double> angle_limit) {
  return sample(curve, tolerance, angle_limit,
                [](const geometry::step_geometry::Curve& c, double a, double b, double tol) {
                  return traits::curve_division(c, a, b, tol);
                });
}

}  // namespace vantorel::kernel::meshing
