#include "kernel/geometry/extrusion_crossing.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>
#include <variant>

#include "kernel/geometry/surface_recognition.hpp"

namespace vantorel::kernel::geometry {

namespace {

using core::Point2;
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
// A Newton step no longer than this fraction of the range leaves an error
// of the order of its square (times the curve's bend over its speed, with
// the plane well across the curve), far below the rounding of the plane
// equation the steps solve, which moves s by about 1e-15 of the range: the
// step that follows would only move s within that rounding. A search
// settles there where its last step found the plane well across the curve
// (kAcrossCosine2 below; nearly along it the bend over the speed is
// unbounded, and only the strict rule settles); most bracketed starts land
// this close after one step, seeded ones after two or three.
constexpr double kSettledOnceAcross = 1e-9;
// How far outside the curve's or sweep's range (as a fraction of it) a
// settled point may lie and still count as on the surface.
constexpr double kRangeSlack = 1e-12;
constexpr int kNewtonSteps = 50;
// Curve samples per control point in the scan that starts an unseeded search.
constexpr std::size_t kScanPerControlPoint = 8;
constexpr std::size_t kMinScan = 32;
// A bracketed start interpolates between two crossings no farther apart on
// the curve than this fraction of its range: farther, the straight line
// between their parameters need not follow the curve (two ends of a closed
// curve's seam lie the whole range apart).
constexpr double kBracketSpan = 0.125;
// The squared cosine between the search plane's normal and the curve's
// tangent at a bracketed answer, at least: a plane nearly along the curve
// crosses it twice close together, and which of the two a start finds is
// left to the neighbour's start that always decided it.
constexpr double kAcrossCosine2 = 0.25;

std::optional<Plane> plane_of(const Surface& s) {
  if (const auto* plane = std::get_if<Plane>(&s.kind)) return *plane;
  const std::optional<AnalyticSurface> form = recognize_analytic(s);
  if (!form) return std::nullopt;
  if (const auto* plane = std::get_if<Plane>(&*form)) return *plane;
  return std::nullopt;
}

bool agrees(const NurbsSurface& surface, const Extrusion& e) {
  for (const double fs : {0.0, 0.37, 1.0})
    for (const double fl : {0.0, 0.61, 1.0}) {
      const double s = e.curve_range.first + fs * (e.curve_range.second - e.curve_range.first);
      const double sweep = e.sweep_range.first + fl * (e.sweep_range.second - e.sweep_range.first);
      const Point3 expected = e.curve.evaluate(s) + e.vector * fl;
      const Point3 actual = e.swapped ? surface.evaluate(sweep, s) : surface.evaluate(s, sweep);
      if (!(core::distance(expected, actual) <= kAgreement * (1.0 + core::magnitude(actual.to_vec()))))
        return false;
    }
  return true;
}

// The rational extrusion a NURBS surface is, when its own points agree with it.
std::optional<Extrusion> extrusion_of(const Surface& s) {
  const auto* nurbs = std::get_if<NurbsSurface>(&s.kind);
  if (!nurbs) return std::nullopt;
  const std::optional<AnalyticSurface> form = recognize_analytic(s);
  const auto* extrusion = form ? std::get_if<Extrusion>(&*form) : nullptr;
  if (!extrusion || !(extrusion->curve_range.first < extrusion->curve_range.second) || !agrees(*nurbs, *extrusion))
    return std::nullopt;
  return *extrusion;
}

// The extrusion surface's parameters of the point C(s) + λV.
Point2 extrusion_parameters(const Extrusion& e, double s, double lambda) {
  const double sweep = e.sweep_range.first + lambda * (e.sweep_range.second - e.sweep_range.first);
  return e.swapped ? Point2(sweep, s) : Point2(s, sweep);
}


// The parameter at the lowest point of the parabola through a scan's
// distances at k − 1, k and k + 1, where k is the nearest sample of an
// evenly spaced scan and both neighbours are there: near its foot the
// distance to a smooth curve is a parabola to within a cube of the spacing,
// so the start lands that much nearer than the sample (which stays the
// start at the scan's ends, or where the three are not convex).
template <class Distance>
double refined_minimum(const std::vector<double>& parameters, std::size_t k, double at, const Distance& distance) {
  if (k == 0 || k + 1 >= parameters.size()) return parameters[k];
  const double before = distance(k - 1), after = distance(k + 1);
  const double bend = before - 2.0 * at + after;
  if (!(bend > 0.0)) return parameters[k];
  const double offset = std::clamp(0.5 * (before - after) / bend, -0.5, 0.5);
  return parameters[k] + offset * (0.5 * (parameters[k + 1] - parameters[k - 1]));
}

// Two sweeps closer to parallel than this (as the sine of their angle) make
// λ and μ ill-conditioned; the general search keeps such pairs.
constexpr double kMinSweepSine = 1e-2;

// The cubic Hermite through the values ya at 0 and yb at 1, with the
// slopes va and vb there, at u.
double hermite(double u, double ya, double va, double yb, double vb) {
  const double u2 = u * u, u3 = u2 * u;
  return (2 * u3 - 3 * u2 + 1) * ya + (u3 - 2 * u2 + u) * va + (3 * u2 - 2 * u3) * yb + (u3 - u2) * vb;
}

// Whether a search's answer x is the root near p, not one across the
// curve: never much farther from p than where the search began. Within four
// times that distance it is near whatever the slack (adding the positive
// slack never rounds the bound below its first term), so only a point
// beyond it pays for |p|.
bool near_start(const Point3& x, const Point3& p, double start_distance) {
  const double found_distance = core::distance(x, p);
  return found_distance <= 4.0 * start_distance ||
         found_distance <= 4.0 * start_distance + kAgreement * (1.0 + core::magnitude(p.to_vec()));
}

// Where the cubic Hermite through the values ga at 0 and gb at 1, with the
// slopes ta and tb there, meets zero: two Newton steps from the fraction
// u, each taken only while it stays inside [0, 1].
double hermite_root(double u, double ga, double ta, double gb, double tb) {
  for (int step = 0; step < 2; ++step) {
    const double u2 = u * u;
    const double g = hermite(u, ga, ta, gb, tb);
    const double dg = (6 * u2 - 6 * u) * (ga - gb) + (3 * u2 - 4 * u + 1) * ta + (3 * u2 - 2 * u) * tb;
    const double next = u - g / dg;
    if (!(next >= 0.0 && next <= 1.0)) break;
    u = next;
  }
  return u;
}

}  // namespace

PlaneExtrusionCrossing::PlaneExtrusionCrossing(Plane plane, bool plain_plane, Extrusion extrusion, bool plane_first,
                                               Vector3 normal, double offset)
    : plane_(plane),
      plain_plane_(plain_plane),
      extrusion_(std::move(extrusion)),
      plane_first_(plane_first),
      normal_(normal),
      offset_(offset),
      normal_sweep_(core::dot(normal, extrusion_.vector)) {
  std::tie(s0_, s1_) = extrusion_.curve.parameter_range();
  frame_.a = plane_.p - plane_.o;
  frame_.b = plane_.q - plane_.o;
  frame_.aa = core::dot(frame_.a, frame_.a);
  frame_.ab = core::dot(frame_.a, frame_.b);
  frame_.bb = core::dot(frame_.b, frame_.b);
  frame_.det = frame_.aa * frame_.bb - frame_.ab * frame_.ab;
  const std::size_t n = std::max(kMinScan, kScanPerControlPoint * extrusion_.curve.control_points().size());
  scan_.parameters.reserve(n + 1);
  scan_.points.reserve(n + 1);
  for (std::size_t k = 0; k <= n; ++k) {
    const double s = s0_ + (s1_ - s0_) * (static_cast<double>(k) / static_cast<double>(n));
    scan_.parameters.push_back(s);
    scan_.points.push_back(point_at(s));
  }
}

std::optional<PlaneExtrusionCrossing> PlaneExtrusionCrossing::of(const Surface& surface0, const Surface& surface1) {
  for (const auto& [a, b, plane_first] : {std::tuple{&surface0, &surface1, true}, std::tuple{&surface1, &surface0, false}}) {
    if (!std::holds_alternative<NurbsSurface>(b->kind)) continue;
    const std::optional<Plane> plane = plane_of(*a);
    if (!plane) continue;
    std::optional<Extrusion> extrusion = extrusion_of(*b);
    if (!extrusion) continue;
    const Vector3 normal = core::normalize(core::cross(plane->p - plane->o, plane->q - plane->o));
    const double length = core::magnitude(extrusion->vector);
    const double sine = std::abs(core::dot(normal, extrusion->vector)) / length;
    if (!(sine >= kMinCrossingSine) || !std::isfinite(core::magnitude(normal))) continue;
    const double offset = core::dot(normal, plane->o.to_vec());
    return PlaneExtrusionCrossing(*plane, std::holds_alternative<Plane>(a->kind), std::move(*extrusion), plane_first,
                                  normal, offset);
  }
  return std::nullopt;
}

Point2 PlaneExtrusionCrossing::plane_parameters(const Point3& x) const {
  const Vector3 d = x - plane_.o;
  const double ad = core::dot(frame_.a, d), bd = core::dot(frame_.b, d);
  return Point2((ad * frame_.bb - frame_.ab * bd) / frame_.det, (frame_.aa * bd - frame_.ab * ad) / frame_.det);
}

double PlaneExtrusionCrossing::sweep_fraction(const Point3& c) const {
  return (offset_ - core::dot(normal_, c.to_vec())) / normal_sweep_;
}

Point3 PlaneExtrusionCrossing::point_at(double s) const {
  const Point3 c = extrusion_.curve.evaluate(s);
  return c + extrusion_.vector * sweep_fraction(c);
}

double PlaneExtrusionCrossing::start(const Point3& p) const {
  std::size_t best = 0;
  double best_distance = INFINITY;
  for (std::size_t k = 0; k < scan_.points.size(); ++k) {
    const double d = core::distance2(scan_.points[k], p);
    if (d < best_distance) {
      best_distance = d;
      best = k;
    }
  }
  return refined_minimum(scan_.parameters, best, best_distance,
                         [&](std::size_t k) { return core::distance2(scan_.points[k], p); });
}

std::optional<IntersectionPoint> PlaneExtrusionCrossing::point_in_plane(const Point3& p, const Vector3& t,
                                                                        std::optional<Seed>& seed) const {
  // A seed's point is the crossing at its parameter (the points found below
  // are made as point_at makes them), so the search does not evaluate the
  // curve there again; a scanned start's is the search's first.
  if (!seed) return scan_.points.empty() ? std::nullopt : search(p, t, start(p), nullptr, nullptr, seed);
  if (!(seed->s >= s0_ && seed->s <= s1_)) return std::nullopt;
  const Seed from = *seed;
  return search(p, t, from.s, &from, nullptr, seed);
}

std::optional<IntersectionPoint> PlaneExtrusionCrossing::point_in_plane(const Point3& p, const Vector3& t,
                                                                        std::optional<Seed>& seed,
                                                                        const Bracket& bracket) const {
  const double a = bracket.before.s, b = bracket.after.s;
  const double low = std::min(a, b), high = std::max(a, b), span = high - low;
  // The plane's equation at both crossings, and along their tangents over
  // the bracket; the chord meets the plane where the first two interpolate
  // to zero.
  const double ga = core::dot(t, bracket.before.point - p), gb = core::dot(t, bracket.after.point - p);
  const double fraction = ga / (ga - gb);
  if (span <= kBracketSpan * (s1_ - s0_) && fraction >= 0.0 && fraction <= 1.0) {
    // The cubic Hermite of the two crossings over the bracket: two Newton
    // steps on its plane equation from the chord's fraction take the start
    // to within the cubic's error, a power of the bracket's width finer
    // than the chord's.
    const double ta = core::dot(t, bracket.before.tangent) * (b - a), tb = core::dot(t, bracket.after.tangent) * (b - a);
    // Seeds without tangents (scanned starts) keep the chord's fraction.
    const bool tangents = core::dot(bracket.before.tangent, bracket.before.tangent) > 0.0 &&
                          core::dot(bracket.after.tangent, bracket.after.tangent) > 0.0;
    const double u = tangents ? hermite_root(fraction, ga, ta, gb, tb) : fraction;
    // A crossing between the two lies on the curve between them; one beyond
    // them by more than their own distance is another root.
    const Reach reach{low - span, high + span};
    const double s = std::clamp(a + (b - a) * u, low, high);
    if (std::optional<IntersectionPoint> found = search(p, t, s, nullptr, &reach, seed)) return found;
  }
  return point_in_plane(p, t, seed);
}

std::optional<IntersectionPoint> PlaneExtrusionCrossing::search(const Point3& p, const Vector3& t, double s,
                                                                const Seed* from, const Reach* reach,
                                                                std::optional<Seed>& seed) const {
  const double width = s1_ - s0_;
  const double t2 = core::dot(t, t);
  double start_distance = from ? core::distance(from->point, p) : 0.0;
  double slope = 0.0;
  Vector3 dx;
  bool settled = false;
  for (int step = 0; step < kNewtonSteps && !settled; ++step) {
    // A neighbour's crossing is its seed's point, and its tangent, found a
    // step short of it, is near enough its own for a first step: the curve
    // is not evaluated there again. That step is not Newton's own, so only
    // the strict rule settles on it.
    const bool neighbours = step == 0 && from && core::dot(from->tangent, from->tangent) > 0.0;
    Point3 x;
    if (neighbours) {
      x = from->point;
      dx = from->tangent;
    } else {
      const auto [c, dc] = extrusion_.curve.evaluate_with_derivative(s);
      x = c + extrusion_.vector * sweep_fraction(c);
      dx = dc - extrusion_.vector * (core::dot(normal_, dc) / normal_sweep_);
    }
    if (!from && step == 0) start_distance = core::distance(x, p);
    slope = core::dot(t, dx);
    const double ds = core::dot(t, x - p) / slope;
    if (!std::isfinite(ds)) return std::nullopt;
    double next = s - ds;
    if (next < s0_ - kRangeSlack * width || next > s1_ + kRangeSlack * width) return std::nullopt;
    next = std::clamp(next, s0_, s1_);
    const double moved = std::abs(next - s);
    settled = moved <= kSettled * width ||
              (!neighbours && moved <= kSettledOnceAcross * width && slope * slope >= kAcrossCosine2 * t2 * core::dot(dx, dx));
    s = next;
  }
  if (!settled) return std::nullopt;
  if (reach && !(s >= reach->low && s <= reach->high &&
                 slope * slope >= kAcrossCosine2 * t2 * core::dot(dx, dx)))
    return std::nullopt;
  const Point3 c = extrusion_.curve.evaluate(s);
  const double lambda = sweep_fraction(c);
  if (!(lambda >= -kRangeSlack && lambda <= 1.0 + kRangeSlack)) return std::nullopt;
  const Point3 x = c + extrusion_.vector * lambda;
  // The root near p, not the one across the curve.
  if (!near_start(x, p, start_distance)) return std::nullopt;
  seed = Seed{s, x, dx};
  const Point2 on_plane = plane_parameters(x);
  const Point2 on_extrusion = extrusion_parameters(extrusion_, s, std::clamp(lambda, 0.0, 1.0));
  return plane_first_ ? IntersectionPoint{on_plane, x, on_extrusion} : IntersectionPoint{on_extrusion, x, on_plane};
}

ExtrusionPairCrossing::Side::Side(Extrusion e) : extrusion(std::move(e)) {
  const auto [s0, s1] = extrusion.curve_range;
  const std::size_t n = std::max(kMinScan, kScanPerControlPoint * extrusion.curve.control_points().size());
  parameters.reserve(n + 1);
  points.reserve(n + 1);
  for (std::size_t k = 0; k <= n; ++k) {
    const double s = s0 + (s1 - s0) * (static_cast<double>(k) / static_cast<double>(n));
    parameters.push_back(s);
    points.push_back(extrusion.curve.evaluate(s));
  }
}

ExtrusionPairCrossing::ExtrusionPairCrossing(Extrusion a, Extrusion b)
    : a_(std::move(a)), b_(std::move(b)), w_(core::cross(a_.extrusion.vector, b_.extrusion.vector)), w2_(core::dot(w_, w_)) {}

std::optional<ExtrusionPairCrossing> ExtrusionPairCrossing::of(const Surface& surface0, const Surface& surface1) {
  std::optional<Extrusion> a = extrusion_of(surface0);
  if (!a) return std::nullopt;
  std::optional<Extrusion> b = extrusion_of(surface1);
  if (!b) return std::nullopt;
  const double sine = core::magnitude(core::cross(a->vector, b->vector)) /
                      (core::magnitude(a->vector) * core::magnitude(b->vector));
  if (!(sine >= kMinSweepSine)) return std::nullopt;
  return ExtrusionPairCrossing(std::move(*a), std::move(*b));
}

double ExtrusionPairCrossing::Side::start(const Point3& p) const {
  const double v2 = core::dot(extrusion.vector, extrusion.vector);
  // Distance² from p to the sweep line through C(s) at the k-th sample.
  const auto distance = [&](std::size_t k) {
    const Vector3 d = p - points[k];
    const double along = core::dot(d, extrusion.vector);
    return core::dot(d, d) - along * along / v2;
  };
  std::size_t best = 0;
  double best_distance = INFINITY;
  for (std::size_t k = 0; k < points.size(); ++k) {
    const double e = distance(k);
    if (e < best_distance) {
      best_distance = e;
      best = k;
    }
  }
  return refined_minimum(parameters, best, best_distance, distance);
}

Point3 ExtrusionPairCrossing::point_at(double s, double r) const {
  const Point3 ca = a_.extrusion.curve.evaluate(s);
  const Vector3 d = b_.extrusion.curve.evaluate(r) - ca;
  return ca + a_.extrusion.vector * (core::dot(core::cross(d, b_.extrusion.vector), w_) / w2_);
}

std::optional<IntersectionPoint> ExtrusionPairCrossing::point_in_plane(const Point3& p, const Vector3& t,
                                                                       std::optional<Seed>& seed) const {
  const auto [a0, a1] = a_.extrusion.curve_range;
  const auto [b0, b1] = b_.extrusion.curve_range;
  Seed x0 = seed ? *seed : Seed{a_.start(p), b_.start(p), {}};
  if (!(x0.s >= a0 && x0.s <= a1 && x0.r >= b0 && x0.r <= b1)) return std::nullopt;
  // A seed's point is the one found below from its parameters, made as
  // point_at makes it, so only a scanned start is evaluated here.
  if (!seed) x0.point = point_at(x0.s, x0.r);
  return search(p, t, x0.s, x0.r, &x0.point, nullptr, seed);
}

std::optional<IntersectionPoint> ExtrusionPairCrossing::point_in_plane(const Point3& p, const Vector3& t,
                                                                       std::optional<Seed>& seed,
                                                                       const Bracket& bracket) const {
  const Seed& a = bracket.before;
  const Seed& b = bracket.after;
  const double low_s = std::min(a.s, b.s), high_s = std::max(a.s, b.s), span_s = high_s - low_s;
  const double low_r = std::min(a.r, b.r), high_r = std::max(a.r, b.r), span_r = high_r - low_r;
  const auto [a0, a1] = a_.extrusion.curve_range;
  const auto [b0, b1] = b_.extrusion.curve_range;
  const double fraction = core::dot(t, p - a.point) / core::dot(t, b.point - a.point);
  if (span_s <= kBracketSpan * (a1 - a0) && span_r <= kBracketSpan * (b1 - b0) && fraction >= 0.0 &&
      fraction <= 1.0) {
    const Reach reach{low_s - span_s, high_s + span_s, low_r - span_r, high_r + span_r};
    double s = a.s + (b.s - a.s) * fraction, r = a.r + (b.r - a.r) * fraction;
    // The parameter that moves more across the bracket (for its range)
    // carries the cubic as s does the plane's form: u runs from a to b
    // linearly in it, and each crossing's tangent, per unit of its
    // direction, scales to u by how far that direction moves it.
    const bool along_s = span_s * (b1 - b0) >= span_r * (a1 - a0);
    const double lead = along_s ? b.s - a.s : b.r - a.r;
    const double lead_a = along_s ? a.ds : a.dr, lead_b = along_s ? b.ds : b.dr;
    if (lead != 0.0 && lead_a != 0.0 && lead_b != 0.0 && std::isfinite(lead / lead_a) && std::isfinite(lead / lead_b)) {
      const double ka = lead / lead_a, kb = lead / lead_b;
      const double ga = core::dot(t, a.point - p), gb = core::dot(t, b.point - p);
      const double ta = core::dot(t, a.tangent) * ka, tb = core::dot(t, b.tangent) * kb;
      const double u = hermite_root(fraction, ga, ta, gb, tb);
      const double ya = along_s ? a.r : a.s, yb = along_s ? b.r : b.s;
      const double va = (along_s ? a.dr : a.ds) * ka, vb = (along_s ? b.dr : b.ds) * kb;
      const double y = hermite(u, ya, va, yb, vb);
      const double x = (along_s ? a.s : a.r) + lead * u;
      s = along_s ? x : y;
      r = along_s ? y : x;
    }
    s = std::clamp(s, low_s, high_s);
    r = std::clamp(r, low_r, high_r);
    if (std::optional<IntersectionPoint> found = search(p, t, s, r, nullptr, &reach, seed)) return found;
  }
  return point_in_plane(p, t, seed);
}

std::optional<IntersectionPoint> ExtrusionPairCrossing::search(const Point3& p, const Vector3& t, double s, double r,
                                                               const Point3* start_point, const Reach* reach,
                                                               std::optional<Seed>& seed) const {
  const auto [a0, a1] = a_.extrusion.curve_range;
  const auto [b0, b1] = b_.extrusion.curve_range;
  const double width_a = a1 - a0;
  const double width_b = b1 - b0;
  // λ and μ of the points C_A(s) + λV_A and C_B(r) + μV_B that agree across W.
  const auto sweeps = [&](const Point3& ca, const Point3& cb) {
    const Vector3 d = cb - ca;
    return std::pair{core::dot(core::cross(d, b_.extrusion.vector), w_) / w2_, core::dot(core::cross(d, a_.extrusion.vector), w_) / w2_};
  };
  const double t2 = core::dot(t, t);
  double start_distance = start_point ? core::distance(*start_point, p) : 0.0;
  // The crossing's tangent (along the root curve of the first equation) and
  // its component across the search plane, at the last step.
  Vector3 tangent;
  double across = 0.0, along_s = 0.0, along_r = 0.0;
  bool settled = false;
  for (int step = 0; step < kNewtonSteps && !settled; ++step) {
    const auto [ca, dca] = a_.extrusion.curve.evaluate_with_derivative(s);
    const auto [cb, dcb] = b_.extrusion.curve.evaluate_with_derivative(r);
    const double lambda = sweeps(ca, cb).first;
    const Point3 x = ca + a_.extrusion.vector * lambda;
    if (!start_point && step == 0) start_distance = core::distance(x, p);
    const double g1 = core::dot(w_, ca - cb);
    const double g2 = core::dot(t, x - p);
    const double lambda_s = -core::dot(core::cross(dca, b_.extrusion.vector), w_) / w2_;
    const double lambda_r = core::dot(core::cross(dcb, b_.extrusion.vector), w_) / w2_;
    const double j11 = core::dot(w_, dca), j12 = -core::dot(w_, dcb);
    const double j21 = core::dot(t, dca + a_.extrusion.vector * lambda_s), j22 = core::dot(t, a_.extrusion.vector * lambda_r);
    const double det = j11 * j22 - j12 * j21;
    // Along the curve (ds, dr) ∝ (−j12, j11), whose step across the plane is det.
    tangent = (dca + a_.extrusion.vector * lambda_s) * -j12 + a_.extrusion.vector * (lambda_r * j11);
    across = det;
    along_s = -j12;
    along_r = j11;
    const double ds = (g1 * j22 - j12 * g2) / det;
    const double dr = (j11 * g2 - j21 * g1) / det;
    if (!std::isfinite(ds) || !std::isfinite(dr)) return std::nullopt;
    double next_s = s - ds, next_r = r - dr;
    if (next_s < a0 - kRangeSlack * width_a || next_s > a1 + kRangeSlack * width_a ||
        next_r < b0 - kRangeSlack * width_b || next_r > b1 + kRangeSlack * width_b)
      return std::nullopt;
    next_s = std::clamp(next_s, a0, a1);
    next_r = std::clamp(next_r, b0, b1);
    const double moved_s = std::abs(next_s - s), moved_r = std::abs(next_r - r);
    settled = (moved_s <= kSettled * width_a && moved_r <= kSettled * width_b) ||
              (moved_s <= kSettledOnceAcross * width_a && moved_r <= kSettledOnceAcross * width_b &&
               across * across >= kAcrossCosine2 * t2 * core::dot(tangent, tangent));
    s = next_s;
    r = next_r;
  }
  if (!settled) return std::nullopt;
  if (reach && !(s >= reach->low_s && s <= reach->high_s && r >= reach->low_r && r <= reach->high_r &&
                 across * across >= kAcrossCosine2 * t2 * core::dot(tangent, tangent)))
    return std::nullopt;
  const Point3 ca = a_.extrusion.curve.evaluate(s);
  const auto [lambda, mu] = sweeps(ca, b_.extrusion.curve.evaluate(r));
  if (!(lambda >= -kRangeSlack && lambda <= 1.0 + kRangeSlack && mu >= -kRangeSlack && mu <= 1.0 + kRangeSlack))
    return std::nullopt;
  const Point3 x = ca + a_.extrusion.vector * lambda;
  if (!near_start(x, p, start_distance)) return std::nullopt;
  seed = Seed{s, r, x, along_s, along_r, tangent};
  return IntersectionPoint{extrusion_parameters(a_.extrusion, s, std::clamp(lambda, 0.0, 1.0)), x,
                           extrusion_parameters(b_.extrusion, r, std::clamp(mu, 0.0, 1.0))};
}

}  // namespace vantorel::kernel::geometry
