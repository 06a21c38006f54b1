/*
 * Finds single points on the crossing of two surfaces by Newton iteration on curve parameters.
 * Each class starts in its `of` factory, which recognises the surfaces' forms, refuses badly
 * angled sweeps and tests sampled points before it builds an object. `point_in_plane` then starts
 * from the caller's seed or from a scan, iterates, and checks the settled point before handing it
 * out. The objects are not changed by a search; what carries over from point to point is the
 * caller's seed, written only on success. Every refusal is an empty optional.
 */
#include "kernel/solid/intersection/pair_intersection_analytic.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <variant>

#include "kernel/geometry/surface_recognition.hpp"

namespace vantorel::kernel::solid {

namespace {

using core::Point3;
using core::Vector3;

// A sweep closer to the plane than this (as the sine of the angle between
// them) makes λ(s) ill-conditioned; the general search keeps such pairs.
constexpr double kMinCrossingSine = 1e-2;
// Surface points must agree with C(s) + λV to rounding, relative to their
// size: recognition accepts sweep vectors that differ by far more.
constexpr double kAgreement = 1e-12;
// Newton has settled once a step moves s by this fraction of the curve's
// range (quadratic convergence: the next step would be far below rounding).
constexpr double kSettled = 1e-13;
// How far outside the curve's or sweep's range (as a fraction of it) a
// settled point may lie and still count as on the surface.
constexpr double kRangeSlack = 1e-12;
// Using up these steps without settling counts as a failure, not as an approximate answer.
constexpr int kNewtonSteps = 50;
// Curve samples per control point in the scan that starts an unseeded search.
constexpr std::size_t kScanPerControlPoint = 8;
// The larger of the two counts applies: 3 control points give 24, raised to 32, while 5 give 40.
constexpr std::size_t kMinScan = 32;

std::optional<geometry::Plane> plane_of(const geometry::Surface& s) {
  if (const auto* plane = std::get_if<geometry::Plane>(&s.kind)) return *plane;
  const std::optional<geometry::AnalyticSurface> form = geometry::recognize_analytic(s);
  if (!form) return std::nullopt;
  if (const auto* plane = std::get_if<geometry::Plane>(&*form)) return *plane;
  return std::nullopt;
}

// Compares nine points, at both ends and one inner fraction in each direction. V spans the whole
// sweep range, so λ is the fraction `fl` and not the sweep parameter: over a range of 2 to 6, fl =
// 0.61 evaluates the surface at 4.44 but adds 0.61·V to the curve point.
bool agrees(const geometry::NurbsSurface& surface, const geometry::Extrusion& e) {
  for (const double fs : {0.0, 0.37, 1.0})
    for (const double fl : {0.0, 0.61, 1.0}) {
      const double s = e.curve_range.first + fs * (e.curve_range.second - e.curve_range.first);
      const double sweep = e.sweep_range.first + fl * (e.sweep_range.second - e.sweep_range.first);
      const Point3 expected = e.curve.evaluate(s) + e.vector * fl;
      const Point3 actual = e.swapped ? surface.evaluate(sweep, s) : surface.evaluate(s, sweep);
      // Written as a negated <= so that a NaN distance counts as disagreement. The 1 + keeps the
      // allowance from vanishing near the origin: 1e-12 there, 1e-9 for a point 999 away.
      if (!(core::distance(expected, actual) <= kAgreement * (1.0 + core::magnitude(actual.to_vec()))))
        return false;
    }
  return true;
}

// The rational extrusion a NURBS surface is, when its own points agree with it.
std::optional<geometry::Extrusion> extrusion_of(const geometry::Surface& s) {
  const auto* nurbs = std::get_if<geometry::NurbsSurface>(&s.kind);
  if (!nurbs) return std::nullopt;
  const std::optional<geometry::AnalyticSurface> form = geometry::recognize_analytic(s);
  const auto* extrusion = form ? std::get_if<geometry::Extrusion>(&*form) : nullptr;
  // The range test also keeps the width positive, which the Newton limits are scaled by.
  if (!extrusion || !(extrusion->curve_range.first < extrusion->curve_range.second) || !agrees(*nurbs, *extrusion))
    return std::nullopt;
  return *extrusion;
}

// Two sweeps closer to parallel than this (as the sine of their angle) make
// λ and μ ill-conditioned; the general search keeps such pairs.
constexpr double kMinSweepSine = 1e-2;

}  // namespace

// Expects a unit normal, an offset measured along it and a sweep with n·V away from zero, since λ
// is divided by n·V; `of` establishes all three.
PlaneExtrusionCrossing::PlaneExtrusionCrossing(geometry::NurbsCurve<core::Vector4> curve, Vector3 vector,
                                               Vector3 normal, double offset)
    : curve_(std::move(curve)),
      vector_(vector),
      normal_(normal),
      offset_(offset),
      normal_sweep_(core::dot(normal, vector)) {
  std::tie(s0_, s1_) = curve_.parameter_range();
}

std::optional<PlaneExtrusionCrossing> PlaneExtrusionCrossing::of(const geometry::Surface& surface0,
                                                                 const geometry::Surface& surface1) {
  // Tries each surface as the plane with the other as the extrusion, so `continue` moves on to the
  // swapped roles instead of giving up.
  for (const auto& [a, b] : {std::pair{&surface0, &surface1}, std::pair{&surface1, &surface0}}) {
    const auto* nurbs = std::get_if<geometry::NurbsSurface>(&b->kind);
    if (!nurbs) continue;
    const std::optional<geometry::Plane> plane = plane_of(*a);
    if (!plane) continue;
    const std::optional<geometry::AnalyticSurface> form = geometry::recognize_analytic(*b);
    const auto* extrusion = form ? std::get_if<geometry::Extrusion>(&*form) : nullptr;
    if (!extrusion) continue;
    const Vector3 normal = core::normalize(core::cross(plane->p - plane->o, plane->q - plane->o));
    const double length = core::magnitude(extrusion->vector);
    // For a unit normal this is |n·V| / |V|: 1 when the sweep is perpendicular to the plane, 0
    // when it runs along it. A sweep of zero length gives 0/0, and the negated test below refuses
    // the NaN.
    const double sine = std::abs(core::dot(normal, extrusion->vector)) / length;
    if (!(sine >= kMinCrossingSine) || !std::isfinite(core::magnitude(normal))) continue;
    if (!(extrusion->curve_range.first < extrusion->curve_range.second) || !agrees(*nurbs, *extrusion))
      continue;
    return PlaneExtrusionCrossing(extrusion->curve, extrusion->vector, normal,
                                  core::dot(normal, plane->o.to_vec()));
  }
  return std::nullopt;
}

// With the plane z = 2, a curve point at z = -1 and V = (0, 0, 7), λ is 3/7. A result outside 0 to
// 1 means the plane is met beyond the sweep's ends; callers must check that themselves.
double PlaneExtrusionCrossing::sweep_fraction(const Point3& c) const {
  return (offset_ - core::dot(normal_, c.to_vec())) / normal_sweep_;
}

Point3 PlaneExtrusionCrossing::point_at(double s) const {
  const Point3 c = curve_.evaluate(s);
  return c + vector_ * sweep_fraction(c);
}

// Samples the crossing curve itself at n + 1 parameters, whether or not λ is in range there. Ties
// keep the earlier sample, and NaN distances never win, so the result is empty if no sample has a
// finite distance.
std::optional<double> PlaneExtrusionCrossing::start(const Point3& p) const {
  const std::size_t n = std::max(kMinScan, kScanPerControlPoint * curve_.control_points().size());
  std::optional<double> best;
  double best_distance = INFINITY;
  for (std::size_t k = 0; k <= n; ++k) {
    const double s = s0_ + (s1_ - s0_) * (static_cast<double>(k) / static_cast<double>(n));
    const double d = core::distance2(point_at(s), p);
    if (d < best_distance) {
      best_distance = d;
      best = s;
    }
  }
  return best;
}

std::optional<Point3> PlaneExtrusionCrossing::point_in_plane(const Point3& p, const Vector3& t,
                                                             std::optional<double>& seed) const {
  const std::optional<double> first = seed ? seed : start(p);
  // Refuses a seed outside the range, or a NaN one, before the curve is evaluated there.
  if (!first || !(*first >= s0_ && *first <= s1_)) return std::nullopt;
  const double width = s1_ - s0_;
  const double start_distance = core::distance(point_at(*first), p);
  double s = *first;
  bool settled = false;
  for (int step = 0; step < kNewtonSteps && !settled; ++step) {
    const auto [c, dc] = curve_.evaluate_with_derivative(s);
    const Point3 x = c + vector_ * sweep_fraction(c);
    // Derivative of X(s): λ changes with C(s), which cancels the part of C′ along the normal. With
    // n = (0, 0, 1), V = (0, 0, 7) and C′ = (1, 0, 3) it is (1, 0, 0), so the step stays in the
    // plane.
    const Vector3 dx = dc - vector_ * (core::dot(normal_, dc) / normal_sweep_);
    const double slope = core::dot(t, dx);
    const double ds = core::dot(t, x - p) / slope;
    // A crossing curve that runs parallel to the search plane has zero slope, which makes the step
    // infinite or NaN.
    if (!std::isfinite(ds)) return std::nullopt;
    double next = s - ds;
    if (next < s0_ - kRangeSlack * width || next > s1_ + kRangeSlack * width) return std::nullopt;
    // An overshoot within the slack is pulled back to the end, so the curve is never evaluated
    // outside its range.
    next = std::clamp(next, s0_, s1_);
    settled = std::abs(next - s) <= kSettled * width;
    s = next;
  }
  if (!settled) return std::nullopt;
  const Point3 c = curve_.evaluate(s);
  const double lambda = sweep_fraction(c);
  // Checked only after settling, because iterates may pass beyond the sweep's ends on the way to a
  // valid root.
  if (!(lambda >= -kRangeSlack && lambda <= 1.0 + kRangeSlack)) return std::nullopt;
  const Point3 x = c + vector_ * lambda;
  // The root near p, not the one across the curve: never much farther than
  // where the search began.
  if (!(core::distance(x, p) <= 4.0 * start_distance + kAgreement * (1.0 + core::magnitude(p.to_vec()))))
    return std::nullopt;
  // Set after the last check, so a failed search leaves the caller's seed as it was.
  seed = s;
  return x;
}

// The arguments have been moved from, so W is computed from the members. This relies on `a_` and
// `b_` being declared before `w_`, and `w_` before `w2_`.
ExtrusionPairCrossing::ExtrusionPairCrossing(Side a, Side b)
    : a_(std::move(a)), b_(std::move(b)), w_(core::cross(a_.vector, b_.vector)), w2_(core::dot(w_, w_)) {}

std::optional<ExtrusionPairCrossing> ExtrusionPairCrossing::of(const geometry::Surface& surface0,
                                                               const geometry::Surface& surface1) {
  std::optional<geometry::Extrusion> a = extrusion_of(surface0);
  if (!a) return std::nullopt;
  std::optional<geometry::Extrusion> b = extrusion_of(surface1);
  if (!b) return std::nullopt;
  const double sine = core::magnitude(core::cross(a->vector, b->vector)) /
                      (core::magnitude(a->vector) * core::magnitude(b->vector));
  // Keeps |W|² above zero for the divisions by `w2_`; a zero-length sweep gives NaN and is refused
  // as well.
  if (!(sine >= kMinSweepSine)) return std::nullopt;
  // The sides keep the argument order, so a seed's s belongs to surface0 and its r to surface1.
  return ExtrusionPairCrossing(Side{std::move(a->curve), a->vector, a->curve_range.first, a->curve_range.second},
                               Side{std::move(b->curve), b->vector, b->curve_range.first, b->curve_range.second});
}

// Each side is scanned without regard to the other, so the two starts need not meet; Newton closes
// that gap. If no sample gives a usable distance, the range's start is returned.
double ExtrusionPairCrossing::start(const Side& side, const Point3& p) {
  const std::size_t n = std::max(kMinScan, kScanPerControlPoint * side.curve.control_points().size());
  const double v2 = core::dot(side.vector, side.vector);
  double best = side.s0;
  double best_distance = INFINITY;
  for (std::size_t k = 0; k <= n; ++k) {
    const double s = side.s0 + (side.s1 - side.s0) * (static_cast<double>(k) / static_cast<double>(n));
    const Vector3 d = p - side.curve.evaluate(s);
    // Distance² from p to the sweep line through C(s).
    const double along = core::dot(d, side.vector);
    // Pythagoras: for d = (3, 4, 5) and V = (0, 0, 2), along is 10 and e = 50 - 100/4 = 25, which
    // is 3² + 4².
    const double e = core::dot(d, d) - along * along / v2;
    if (e < best_distance) {
      best_distance = e;
      best = s;
    }
  }
  return best;
}

std::optional<Point3> ExtrusionPairCrossing::point_in_plane(const Point3& p, const Vector3& t,
                                                            std::optional<Seed>& seed) const {
  Seed x0 = seed ? *seed : Seed{start(a_, p), start(b_, p)};
  if (!(x0.s >= a_.s0 && x0.s <= a_.s1 && x0.r >= b_.s0 && x0.r <= b_.s1)) return std::nullopt;
  const double width_a = a_.s1 - a_.s0;
  const double width_b = b_.s1 - b_.s0;
  // λ and μ of the points C_A(s) + λV_A and C_B(r) + μV_B that agree across W.
  const auto sweeps = [&](const Point3& ca, const Point3& cb) {
    const Vector3 d = cb - ca;
    // Crossing λV_A - μV_B = d with V_B leaves λW, and with V_A leaves μW. For V_A = (1, 0, 0),
    // V_B = (0, 1, 0) and d = (2, 3, 0), λ is 2 and μ is -3.
    return std::pair{core::dot(core::cross(d, b_.vector), w_) / w2_, core::dot(core::cross(d, a_.vector), w_) / w2_};
  };
  const auto point = [&](const Seed& x) {
    const Point3 ca = a_.curve.evaluate(x.s);
    // Built from side A alone, so it lies on B's sweep line too only once W·(C_A - C_B) is zero.
    return ca + a_.vector * sweeps(ca, b_.curve.evaluate(x.r)).first;
  };
  const double start_distance = core::distance(point(x0), p);
  double s = x0.s, r = x0.r;
  bool settled = false;
  for (int step = 0; step < kNewtonSteps && !settled; ++step) {
    const auto [ca, dca] = a_.curve.evaluate_with_derivative(s);
    const auto [cb, dcb] = b_.curve.evaluate_with_derivative(r);
    const double lambda = sweeps(ca, cb).first;
    const Point3 x = ca + a_.vector * lambda;
    // The two residuals: g1 is zero when the sweep lines meet, g2 when the point lies in the
    // search plane.
    const double g1 = core::dot(w_, ca - cb);
    const double g2 = core::dot(t, x - p);
    // Negative because d = C_B - C_A falls as C_A moves; the derivative by r has the opposite
    // sign.
    const double lambda_s = -core::dot(core::cross(dca, b_.vector), w_) / w2_;
    const double lambda_r = core::dot(core::cross(dcb, b_.vector), w_) / w2_;
    const double j11 = core::dot(w_, dca), j12 = -core::dot(w_, dcb);
    const double j21 = core::dot(t, dca + a_.vector * lambda_s), j22 = core::dot(t, a_.vector * lambda_r);
    const double det = j11 * j22 - j12 * j21;
    // Cramer's rule for J·(ds, dr) = (g1, g2). A zero determinant gives a step that is not finite,
    // refused below.
    const double ds = (g1 * j22 - j12 * g2) / det;
    const double dr = (j11 * g2 - j21 * g1) / det;
    if (!std::isfinite(ds) || !std::isfinite(dr)) return std::nullopt;
    double next_s = s - ds, next_r = r - dr;
    if (next_s < a_.s0 - kRangeSlack * width_a || next_s > a_.s1 + kRangeSlack * width_a ||
        next_r < b_.s0 - kRangeSlack * width_b || next_r > b_.s1 + kRangeSlack * width_b)
      return std::nullopt;
    next_s = std::clamp(next_s, a_.s0, a_.s1);
    next_r = std::clamp(next_r, b_.s0, b_.s1);
    // Both parameters must settle in the same step, each measured against its own curve's range.
    settled = std::abs(next_s - s) <= kSettled * width_a && std::abs(next_r - r) <= kSettled * width_b;
    s = next_s;
    r = next_r;
  }
  if (!settled) return std::nullopt;
  const Point3 ca = a_.curve.evaluate(s);
  const auto [lambda, mu] = sweeps(ca, b_.curve.evaluate(r));
  // The point is computed from λ only, so μ has to be tested as well to know that it lies within
  // B's sweep.
  if (!(lambda >= -kRangeSlack && lambda <= 1.0 + kRangeSlack && mu >= -kRangeSlack && mu <= 1.0 + kRangeSlack))
    return std::nullopt;
  const Point3 x = ca + a_.vector * lambda;
  if (!(core::distance(x, p) <= 4.0 * start_distance + kAgreement * (1.0 + core::magnitude(p.to_vec()))))
    return std::nullopt;
  seed = Seed{s, r};
  return x;
}

}  // namespace vantorel::kernel::solid
