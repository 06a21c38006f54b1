#include "kernel/solid/intersection/boolean_curve.hpp"

#include <array>
#include <atomic>
#include <cmath>
#include <limits>

#include "base/panic.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/cancel/parallel.hpp"
#include "kernel/geometry/point_hash.hpp"
#include "kernel/geometry/surface_normal_model.hpp"
#include "kernel/geometry/surface_search.hpp"
#include "kernel/modeling/curve_search.hpp"
#include "kernel/traits/model_curve_division.hpp"

namespace vantorel::kernel::solid {

namespace {

constexpr std::size_t kSearchTrials = geometry::kIntersectionTrials;
constexpr std::uint64_t kParallelSplitLimit = 65536;

// The intersection variant's own tolerance floor, spelled in plain decimals.
[[noreturn]] void panic_tolerance() { base::panic("tolerance must be no less than 0.000001"); }

}  // namespace

// ---- intersection curves

std::optional<IntersectionPoint> point_on_both_surfaces(const geometry::Surface& surface0,
                                                        const geometry::Surface& surface1,
                                                        const Point3& p, const Vector3& d) {
  if (auto found = geometry::intersection_point_in_plane(surface0, std::nullopt, surface1,
                                                         std::nullopt, p, d, kSearchTrials))
    return found;
  return geometry::nearest_intersection_point(surface0, surface1, p, kSearchTrials);
}

std::optional<IntersectionPoint> point_on_both_surfaces(const IntersectionCurve& curve, double t) {
  return point_on_both_surfaces(curve.surface0, curve.surface1, polyline_point(curve.leader, t),
                                polyline_direction(curve.leader, t));
}

namespace {

// Spline surfaces pay for a 51 × 51 presearch in every unseeded foot-point
// search; the other kinds start from closed forms, so a seed saves nothing
// there and they keep their own starts.
bool seeded_kind(const geometry::Surface& s) {
  return std::holds_alternative<geometry::NurbsSurface>(s.kind) ||
         std::holds_alternative<geometry::BsplineSurface<Point3>>(s.kind);
}

bool inside_range(const geometry::Surface& s, const Point2& uv) {
  const auto [u, v] = s.parameter_range();
  return uv.x >= u.first.value && uv.x <= u.second.value && uv.y >= v.first.value &&
         uv.y <= v.second.value;
}

// The foot point of p that the plane search would start from: Newton from
// the seed on spline surfaces (none when it fails or leaves the range, so
// the caller takes the presearch), the unseeded search elsewhere.
std::optional<Point2> start_foot(const geometry::Surface& s, const Point3& p,
                                 const Point2& seed, bool& seeded) {
  if (!seeded_kind(s)) return geometry::nearest_parameter(s, p, std::nullopt, kSearchTrials);
  seeded = true;
  const std::optional<Point2> uv = geometry::nearest_parameter(s, p, seed, kSearchTrials);
  if (!uv || !inside_range(s, *uv)) return std::nullopt;
  // A seed from the wrong side can lead Newton to the farthest point or a
  // saddle, which a plane search would then follow to the wrong crossing;
  // a true foot point is never farther than the seed's own point.
  if (!(core::distance2(s.evaluate(uv->x, uv->y), p) <=
        core::distance2(s.evaluate(seed.x, seed.y), p)))
    return std::nullopt;
  return uv;
}

std::optional<IntersectionPoint> seeded_point(const IntersectionCurve& curve, const Point3& p,
                                              const Vector3& d, const IntersectionPoint& seed) {
  bool seeded = false;
  const std::optional<Point2> uv0 = start_foot(curve.surface0, p, seed.parameter0, seeded);
  if (!uv0) return std::nullopt;
  const std::optional<Point2> uv1 = start_foot(curve.surface1, p, seed.parameter1, seeded);
  if (!uv1 || !seeded) return std::nullopt;
  return geometry::intersection_point_in_plane(curve.surface0, uv0, curve.surface1, uv1, p, d,
                                               kSearchTrials);
}

std::optional<IntersectionPoint> seeded_point(const IntersectionCurve& curve, double t,
                                              const IntersectionPoint& seed) {
  return seeded_point(curve, polyline_point(curve.leader, t), polyline_direction(curve.leader, t),
                      seed);
}

}  // namespace

Point3 IntersectionCurve::point_near(double t, std::optional<IntersectionPoint>& seed) const {
  const double last = static_cast<double>(leader_size()) - 1.0;
  if (std::abs(t) <= kTolerance) return leader.points.empty() ? Point3{} : leader.points.front();
  if (std::abs(t - last) <= kTolerance) return polyline_point(leader, last);
  std::optional<IntersectionPoint> found = seed ? seeded_point(*this, t, *seed) : std::nullopt;
  if (!found) found = point_on_both_surfaces(*this, t);
  if (!found) return polyline_point(leader, t);
  seed = found;
  return found->point;
}

std::pair<double, double> IntersectionCurve::parameter_range() const {
  return {0.0, static_cast<double>(leader_size()) - 1.0};
}

Point3 IntersectionCurve::point_at(double t) const {
  const double last = static_cast<double>(leader_size()) - 1.0;
  if (std::abs(t) <= kTolerance) return leader.points.empty() ? Point3{} : leader.points.front();
  if (std::abs(t - last) <= kTolerance) return polyline_point(leader, last);
  if (auto found = point_on_both_surfaces(*this, t)) return found->point;
  return polyline_point(leader, t);
}

Vector3 IntersectionCurve::derivative(double t) const {
  const Point3 p = polyline_point(leader, t);
  const Vector3 d1 = polyline_direction(leader, t);
  const Vector3 d2{};  // a polyline has no curvature
  const std::optional<IntersectionPoint> found = point_on_both_surfaces(surface0, surface1, p, d1);
  if (!found) return d1;
  const Vector3 na = geometry::normal(surface0, found->parameter0.x, found->parameter0.y);
  const Vector3 nb = geometry::normal(surface1, found->parameter1.x, found->parameter1.y);
  const Vector3 c = core::cross(na, nb);
  if (core::magnitude(c) < kTenTolerances) return d1;
  const double lambda = (core::dot(d1, d1) - core::dot(d2, found->point - p)) / core::dot(c, d1);
  return c * lambda;
}

IntersectionCurve IntersectionCurve::cut(double x) {
  const std::optional<IntersectionPoint> exact = point_on_both_surfaces(*this, x);
  const std::optional<Point3> first =
      leader.points.empty() ? std::nullopt : std::optional<Point3>(leader.points.front());
  geometry::Polyline<Point3> rest = cut_polyline(leader, x);
  if (exact && !leader.points.empty() && !rest.points.empty()) {
    leader.points.back() = exact->point;
    leader.points.front() = *first;
    rest.points.front() = exact->point;
  }
  return IntersectionCurve{surface0, surface1, std::move(rest)};
}

// ---- leaders refined and laid out by arc length
//
// Notation: the refined leader has points p_i; segment i has chord
// u_i = p_{i+1} − p_i of length c_i. Its piece of the curve is parametrised by
// f ∈ [0, 1]: c_i(f) is the curve point in the plane through p_i + f·u_i with
// normal u_i, so the arc length grows at c_i / |T(f)·û_i| (T the unit tangent).
// A_i(f) is that arc length from f = 0, integrated on the degree-4 polynomial
// through the five Gauss points of the segment; S_i the arc length up to p_i.

geometry::Polyline<Point3> refined_leader(const IntersectionCurve& curve, double tol) {
  const std::vector<Point3>& p = curve.leader.points;
  if (p.size() < 2 || !(tol >= kTolerance)) return curve.leader;
  // One seed along the whole leader: the divisions run segment after
  // segment, so the last point found is always a neighbour of the next.
  std::optional<IntersectionPoint> seed;
  const auto point = [&curve, &seed](double t) { return curve.point_near(t, seed); };
  std::uint64_t budget = traits::kDivisionSplitBudget;
  geometry::Polyline<Point3> out;
  out.points.reserve(p.size());
  out.points.push_back(p.front());
  for (std::size_t i = 0; i + 1 < p.size(); ++i) {
    const double t0 = static_cast<double>(i), t1 = t0 + 1.0;
    traits::Division<Point3> d = traits::subdivide_curve_interval(point, t0, t1, p[i], p[i + 1], tol,
                                                                  traits::kDivisionDepth, budget);
    // The division's ends are the leader's own points.
    out.points.insert(out.points.end(), d.points.begin() + 1, d.points.end() - 1);
    out.points.push_back(p[i + 1]);
  }
  return out;
}

double leader_chord_deviation(const IntersectionCurve& curve) {
  const std::vector<Point3>& p = curve.leader.points;
  double worst = 0.0;
  for (std::size_t i = 0; i + 1 < p.size(); ++i) {
    const Point3 mid = p[i] + (p[i + 1] - p[i]) * 0.5;
    const std::optional<IntersectionPoint> found =
        point_on_both_surfaces(curve.surface0, curve.surface1, mid, p[i + 1] - p[i]);
    if (found) worst = std::fmax(worst, core::distance(found->point, mid));
  }
  return worst;
}

namespace {

constexpr std::size_t kMaxArcLengthPoints = 65536;
constexpr int kPolishSteps = 8;

// Gauss–Legendre on [0, 1]: five points for a segment, three (exact for the
// degree-4 polynomial) for its part up to f.
constexpr std::array<double, 5> kGauss5{0.04691007703066800, 0.23076534494715845, 0.5,
                                        0.76923465505284155, 0.95308992296933200};
constexpr std::array<double, 5> kWeight5{0.11846344252809454, 0.23931433524968324,
                                         0.28444444444444444, 0.23931433524968324,
                                         0.11846344252809454};
constexpr std::array<double, 3> kGauss3{0.11270166537925831, 0.5, 0.88729833462074169};
constexpr std::array<double, 3> kWeight3{0.27777777777777778, 0.44444444444444444,
                                         0.27777777777777778};

// Newton on the plane search's residual, run past its 1e-6 stop until the
// step no longer shrinks, so that a point depends on the plane alone and not
// on where the search started.
IntersectionPoint polished(const IntersectionCurve& c, IntersectionPoint x, const Point3& p,
                           const Vector3& d) {
  double last_step = INFINITY;
  for (int k = 0; k < kPolishSteps; ++k) {
    const core::SurfaceDerivatives<Vector3> d0 = c.surface0.derivatives(1, x.parameter0.x, x.parameter0.y);
    const core::SurfaceDerivatives<Vector3> d1 = c.surface1.derivatives(1, x.parameter1.x, x.parameter1.y);
    const Point3 q0 = Point3::from_vec(d0(0, 0)), q1 = Point3::from_vec(d1(0, 0));
    const Vector3 gap = q0 - q1;
    const core::Vector4 f(gap.x, gap.y, gap.z, core::dot(d, core::midpoint(q0, q1) - p));
    const core::Matrix4 j = core::Matrix4::from_cols(
        core::extend(d0(1, 0), 0.5 * core::dot(d, d0(1, 0))),
        core::extend(d0(0, 1), 0.5 * core::dot(d, d0(0, 1))),
        core::extend(-d1(1, 0), 0.5 * core::dot(d, d1(1, 0))),
        core::extend(-d1(0, 1), 0.5 * core::dot(d, d1(0, 1))));
    const std::optional<core::Matrix4> inverse = j.inverse();
    if (!inverse) break;
    const core::Vector4 step = *inverse * f;
    double size = 0.0;
    for (std::size_t i = 0; i < 4; ++i) size = std::fmax(size, std::abs(step[i]));
    if (!(size < last_step)) break;
    last_step = size;
    IntersectionPoint next{{x.parameter0.x - step.x, x.parameter0.y - step.y}, {},
                           {x.parameter1.x - step.z, x.parameter1.y - step.w}};
    next.point = core::midpoint(c.surface0.evaluate(next.parameter0.x, next.parameter0.y),
                                c.surface1.evaluate(next.parameter1.x, next.parameter1.y));
    x = next;
    if (size == 0.0) break;
  }
  return x;
}

// The curve point in the plane through p with normal d, from the seed's
// parameters where one is known; the seed becomes the point found.
std::optional<IntersectionPoint> curve_point_in_plane(const IntersectionCurve& c, const Point3& p,
                                                      const Vector3& d,
                                                      std::optional<IntersectionPoint>& seed) {
  std::optional<IntersectionPoint> found = seed ? seeded_point(c, p, d, *seed) : std::nullopt;
  if (!found) found = point_on_both_surfaces(c.surface0, c.surface1, p, d);
  if (!found) return std::nullopt;
  const IntersectionPoint x = polished(c, *found, p, d);
  if (!std::isfinite(x.point.x) || !std::isfinite(x.point.y) || !std::isfinite(x.point.z))
    return std::nullopt;
  seed = x;
  return x;
}

std::optional<Vector3> unit_tangent(const IntersectionCurve& c, const IntersectionPoint& x) {
  const Vector3 t = core::cross(geometry::normal(c.surface0, x.parameter0.x, x.parameter0.y),
                                geometry::normal(c.surface1, x.parameter1.x, x.parameter1.y));
  const double m = core::magnitude(t);
  if (!(m >= kTenTolerances) || !std::isfinite(m)) return std::nullopt;
  return t * (1.0 / m);
}

struct ArcSegment {
  Point3 start;
  Vector3 chord;
  double length = 0.0;               // c_i
  std::array<double, 5> rate{};      // 1 / |T·û_i| at the Gauss points
  double arc = 0.0;                  // A_i(1)
  double sagitta = 0.0;              // |c_i(½) − the chord's midpoint|

  // The polynomial through the Gauss points' rates, at f.
  double rate_at(double f) const {
    double sum = 0.0;
    for (std::size_t k = 0; k < 5; ++k) {
      double l = 1.0;
      for (std::size_t m = 0; m < 5; ++m)
        if (m != k) l *= (f - kGauss5[m]) / (kGauss5[k] - kGauss5[m]);
      sum += l * rate[k];
    }
    return sum;
  }
  double arc_to(double f) const {
    double sum = 0.0;
    for (std::size_t k = 0; k < 3; ++k) sum += kWeight3[k] * rate_at(f * kGauss3[k]);
    return length * f * sum;
  }
  // The f whose arc length from the segment's start is a.
  double fraction_at(double a) const {
    double f = arc > 0.0 ? std::clamp(a / arc, 0.0, 1.0) : 0.0;
    for (int k = 0; k < 6; ++k) {
      const double slope = length * rate_at(f);
      if (!(slope > 0.0)) break;
      const double next = std::clamp(f - (arc_to(f) - a) / slope, 0.0, 1.0);
      if (next == f) break;
      f = next;
    }
    return f;
  }
};

std::optional<std::vector<ArcSegment>> arc_segments(const IntersectionCurve& c,
                                                    const std::vector<Point3>& p) {
  std::vector<ArcSegment> out;
  out.reserve(p.size() - 1);
  std::optional<IntersectionPoint> seed;
  for (std::size_t i = 0; i + 1 < p.size(); ++i) {
    ArcSegment s{p[i], p[i + 1] - p[i], core::distance(p[i], p[i + 1])};
    if (s.length == 0.0) continue;  // a repeated point adds no arc
    const Vector3 axis = s.chord * (1.0 / s.length);
    for (std::size_t k = 0; k < 5; ++k) {
      const Point3 q = s.start + s.chord * kGauss5[k];
      const std::optional<IntersectionPoint> x = curve_point_in_plane(c, q, s.chord, seed);
      if (!x) return std::nullopt;
      const std::optional<Vector3> t = unit_tangent(c, *x);
      if (!t) return std::nullopt;
      const double cosine = std::abs(core::dot(*t, axis));
      if (!(cosine > 0.5)) return std::nullopt;  // the piece is no graph over its chord
      s.rate[k] = 1.0 / cosine;
      s.arc += s.length * kWeight5[k] * s.rate[k];
      if (k == 2) s.sagitta = core::distance(x->point, q);
    }
    out.push_back(s);
  }
  if (out.empty()) return std::nullopt;
  return out;
}

// The leader's ends and k − 1 points at equal arc lengths between them.
std::optional<std::vector<Point3>> equal_arc_points(const IntersectionCurve& c,
                                                    const std::vector<ArcSegment>& segs,
                                                    const std::vector<double>& start_arc,
                                                    const Point3& first, const Point3& last,
                                                    std::size_t k) {
  const double total = start_arc.back();
  std::vector<Point3> out{first};
  out.reserve(k + 1);
  std::optional<IntersectionPoint> seed;
  std::size_t i = 0;
  for (std::size_t j = 1; j < k; ++j) {
    const double s = total * static_cast<double>(j) / static_cast<double>(k);
    while (i + 1 < segs.size() && start_arc[i + 1] <= s) ++i;
    const ArcSegment& g = segs[i];
    const double f = g.fraction_at(s - start_arc[i]);
    const std::optional<IntersectionPoint> x =
        curve_point_in_plane(c, g.start + g.chord * f, g.chord, seed);
    if (!x) return std::nullopt;
    out.push_back(x->point);
  }
  out.push_back(last);
  return out;
}

// Whether every chord of `points` stays within tol of the curve (judged at its
// midpoint, as leader_chord_deviation judges it); none when a point is missing.
std::optional<bool> chords_within(const IntersectionCurve& c, const std::vector<Point3>& points,
                                  double tol) {
  std::optional<IntersectionPoint> seed;
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const Point3 mid = points[i] + (points[i + 1] - points[i]) * 0.5;
    const std::optional<IntersectionPoint> x =
        curve_point_in_plane(c, mid, points[i + 1] - points[i], seed);
    if (!x) return std::nullopt;
    if (!(core::distance(x->point, mid) <= tol)) return false;
  }
  return true;
}

}  // namespace

geometry::Polyline<Point3> arc_length_leader(const IntersectionCurve& curve, double tol) {
  geometry::Polyline<Point3> refined = refined_leader(curve, tol);
  const std::vector<Point3>& p = refined.points;
  if (p.size() < 2 || !(tol >= kTolerance)) return refined;
  const std::optional<std::vector<ArcSegment>> segs = arc_segments(curve, p);
  if (!segs) return refined;
  std::vector<double> start_arc{0.0};
  double curvature = 0.0;  // the largest, from each segment's sagitta
  for (const ArcSegment& s : *segs) {
    start_arc.push_back(start_arc.back() + s.arc);
    curvature = std::fmax(curvature, 8.0 * s.sagitta / (s.length * s.length));
  }
  const double total = start_arc.back();
  const bool closed = p.front() == p.back();
  const std::size_t fewest = closed ? 3 : 1;
  // Chords of arc h leave a curve of curvature κ by about κh²/8: the first
  // guess, then the smallest count whose chords all pass, found by steps.
  const double guess = curvature > 0.0 ? total / std::sqrt(8.0 * tol / curvature) : 1.0;
  if (!(guess < static_cast<double>(kMaxArcLengthPoints))) return refined;
  std::size_t k = std::max<std::size_t>(fewest, static_cast<std::size_t>(std::ceil(guess)));
  const auto try_count = [&](std::size_t n) -> std::optional<std::vector<Point3>> {
    std::optional<std::vector<Point3>> pts = equal_arc_points(curve, *segs, start_arc, p.front(), p.back(), n);
    if (!pts) return std::nullopt;
    const std::optional<bool> ok = chords_within(curve, *pts, tol);
    if (!ok) return std::nullopt;
    if (!*ok) return std::vector<Point3>{};
    return pts;
  };
  std::optional<std::vector<Point3>> best = try_count(k);
  if (!best) return refined;
  constexpr int kSteps = 64;
  if (best->empty()) {
    for (int step = 0; step < kSteps && best && best->empty(); ++step) {
      k += std::max<std::size_t>(1, k / 64);
      if (k >= kMaxArcLengthPoints) return refined;
      best = try_count(k);
    }
    if (!best || best->empty()) return refined;
  }
  // Walk down to the fewest that pass, so the count does not hang on the guess.
  for (int step = 0; step < kSteps && k > fewest; ++step) {
    std::optional<std::vector<Point3>> fewer = try_count(k - 1);
    if (!fewer || fewer->empty()) break;
    best = std::move(fewer);
    --k;
  }
  return geometry::Polyline<Point3>{std::move(*best)};
}

// ---- boolean curves

std::pair<double, double> BooleanCurve::parameter_range() const {
  if (const IntersectionCurve* c = intersection()) return c->parameter_range();
  return model()->parameter_range();
}

Point3 BooleanCurve::evaluate(double t) const {
  if (const IntersectionCurve* c = intersection()) return c->point_at(t);
  return model()->evaluate(t);
}

Vector3 BooleanCurve::derivative(double t) const {
  if (const IntersectionCurve* c = intersection()) return c->derivative(t);
  return model()->derivative(t);
}

std::optional<double> BooleanCurve::nearest_parameter(const Point3& point,
                                                      std::optional<double> hint,
                                                      std::size_t trials) const {
  const IntersectionCurve* c = intersection();
  if (!c) return modeling::nearest_parameter(*model(), point, hint, trials);
  const std::optional<IntersectionPoint> found =
      geometry::nearest_intersection_point(c->surface0, c->surface1, point, trials);
  if (!found) return std::nullopt;
  const std::vector<Point3>& p = c->leader.points;
  if (p.size() < 2) return 0.0;
  const Point3 x = found->point;
  std::optional<double> best;
  double best_e = 0.0;
  for (std::size_t i = 0; i + 1 < p.size(); ++i) {
    const Vector3 seg = p[i + 1] - p[i];
    const double r = std::clamp(core::dot(x - p[i], seg) / core::dot(seg, seg), 0.0, 1.0);
    const double e = core::magnitude2(x - p[i] - seg * r);
    // A zero-length segment gives NaN and never wins.
    if (!best || e < best_e) {
      if (!std::isnan(e)) {
        best = static_cast<double>(i) + r;
        best_e = e;
      }
    }
  }
  return best;
}

// ---- divisions

double probe_fraction(const Point3& p0, const Point3& p1) {
  const Point3 mid = p0 + (p1 - p0) * 0.5;
  return (0.2 * geometry::point_hash(mid) + (-0.1)) + 0.5;
}

traits::Division<Point3> divide_parameter_range(const IntersectionCurve& curve, double t0,
                                                double t1, const Point3& p0, const Point3& p1,
                                                double tol, std::uint32_t depth,
                                                std::uint64_t& budget) {
  // Depth-first, so the last point found is a neighbour of the next one.
  std::optional<IntersectionPoint> seed;
  const auto point = [&curve, &seed](double t) { return curve.point_near(t, seed); };
  return traits::subdivide_curve_interval(point, t0, t1, p0, p1, tol, depth, budget);
}

namespace {

struct ParallelDivision {
  const IntersectionCurve& curve;
  double tol;
  std::atomic<std::uint64_t>& splits;
  const std::optional<CancelToken>& token;

  using Result = std::optional<traits::Division<Point3>>;

  static void append(traits::Division<Point3>& left, traits::Division<Point3>&& right) {
    left.params.pop_back();
    left.points.pop_back();
    left.params.insert(left.params.end(), right.params.begin(), right.params.end());
    left.points.insert(left.points.end(), right.points.begin(), right.points.end());
  }

  // `seed` is a point found inside or beside [t0, t1] (none at first); the
  // halves get seeds from this call only, so the answer does not depend on
  // which thread runs which half.
  Result run(double t0, double t1, const Point3& p0, const Point3& p1, std::uint32_t depth,
             std::uint32_t levels, std::optional<IntersectionPoint> seed) const {
    const double lambda = probe_fraction(p0, p1);
    const double probe = t1 * lambda + (1.0 - lambda) * t0;
    const Point3 chord = p0 + (p1 - p0) * lambda;
    const double d2 = core::distance2(chord, curve.point_near(probe, seed));
    const double h = (t0 + t1) * 0.5;
    if (!(h > t0) || !std::isfinite(d2) || d2 < tol * tol || !(t1 > h) || depth == 0)
      return traits::Division<Point3>{{t0, t1}, {p0, p1}};
    if (splits.fetch_add(1) >= kParallelSplitLimit) return std::nullopt;
    if (token && token->is_raised()) throw Cancelled{};
    const Point3 ph = curve.point_near(h, seed);
    Result left, right;
    if (levels > 0) {
      auto halves = fork_join([&] { return run(t0, h, p0, ph, depth - 1, levels - 1, seed); },
                              [&] { return run(h, t1, ph, p1, depth - 1, levels - 1, seed); });
      left = std::move(halves.first);
      right = std::move(halves.second);
    } else {
      left = run(t0, h, p0, ph, depth - 1, 0, seed);
      if (!left) return std::nullopt;
      right = run(h, t1, ph, p1, depth - 1, 0, seed);
    }
    if (!left || !right) return std::nullopt;
    append(*left, std::move(*right));
    return left;
  }
};

}  // namespace

std::optional<traits::Division<Point3>> divide_parameter_range_parallel(
    const IntersectionCurve& curve, double t0, double t1, const Point3& p0, const Point3& p1,
    double tol, std::uint32_t depth, std::uint32_t levels) {
  std::atomic<std::uint64_t> splits{0};
  const std::optional<CancelToken> token = current_cancel_token();
  return ParallelDivision{curve, tol, splits, token}.run(t0, t1, p0, p1, depth, levels,
                                                         std::nullopt);
}

traits::Division<Point3> boolean_curve_division(const BooleanCurve& curve, double t0, double t1,
                                                double tol) {
  const IntersectionCurve* c = curve.intersection();
  if (!c) return traits::model_curve_division(*curve.model(), t0, t1, tol);
  if (!(tol >= kTolerance)) panic_tolerance();
  std::uint64_t budget = traits::kDivisionSplitBudget;
  return divide_parameter_range(*c, t0, t1, c->point_at(t0), c->point_at(t1), tol,
                                traits::kDivisionDepth, budget);
}

// ---- local questions

bool surfaces_tangent_at(const geometry::Surface& surface0, const geometry::Surface& surface1,
                         const Point3& p) {
  constexpr std::size_t kTrials = 20;
  const std::optional<Point2> uv0 = geometry::nearest_parameter(surface0, p, std::nullopt, kTrials);
  if (!uv0) return false;
  const Vector3 na = geometry::normal(surface0, uv0->x, uv0->y);
  const std::optional<Point2> uv1 = geometry::nearest_parameter(surface1, p, std::nullopt, kTrials);
  if (!uv1) return false;
  const Vector3 nb = geometry::normal(surface1, uv1->x, uv1->y);
  return std::abs(core::dot(na, nb)) > 0.9999;
}

std::optional<std::uint8_t> intersection_curve_side(const IntersectionCurve& curve) {
  const double t = (static_cast<double>(curve.leader_size()) - 1.0) * 0.5;
  const std::optional<IntersectionPoint> found = point_on_both_surfaces(curve, t);
  if (!found) return std::nullopt;
  const Vector3 na = geometry::normal(curve.surface0, found->parameter0.x, found->parameter0.y);
  const Vector3 nb = geometry::normal(curve.surface1, found->parameter1.x, found->parameter1.y);
  const Vector3 tangent = polyline_direction(curve.leader, t);
  const double s = core::dot(nb, core::cross(na, tangent));
  // A zero or undefined product decides nothing; the caller's fallback does.
  if (s > 0.0) return std::uint8_t{2};
  if (s < 0.0) return std::uint8_t{1};
  return std::nullopt;
}

}  // namespace vantorel::kernel::solid
