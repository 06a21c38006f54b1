#include "kernel/solid/intersection/boolean_curve.hpp"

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

bool seeded_kind(const geometry::Surface& s) {
  return std::holds_alternative<geometry::NurbsSurface>(s.kind) ||
         std::holds_alternative<geometry::BsplineSurface<Point3>>(s.kind);
}

namespace {

bool inside_range(const geometry::SurfaceParameterBounds& range, const Point2& uv) {
  const auto& [u, v] = range;
  return uv.x >= u.first.value && uv.x <= u.second.value && uv.y >= v.first.value &&
         uv.y <= v.second.value;
}

}  // namespace

std::optional<geometry::PlaneSearchStart> seeded_start_foot(
    const geometry::Surface& s, std::optional<geometry::SurfaceParameterBounds>& range,
    const Point3& p, const Point2& seed, bool& seeded) {
  if (!seeded_kind(s)) {
    const std::optional<Point2> uv = geometry::nearest_parameter(s, p, std::nullopt, kSearchTrials);
    if (!uv) return std::nullopt;
    return geometry::PlaneSearchStart{*uv, std::nullopt};
  }
  seeded = true;
  // A rational surface's search gives the seed's own point with the answer.
  std::optional<Point3> at_seed;
  std::optional<Point2> uv;
  if (const auto* n = std::get_if<geometry::NurbsSurface>(&s.kind)) {
    Point3 x;
    uv = geometry::nearest_parameter_from(*n, p, seed, kSearchTrials, x);
    at_seed = x;
  } else {
    uv = geometry::nearest_parameter(s, p, seed, kSearchTrials);
  }
  if (!uv) return std::nullopt;
  if (!range) range = s.parameter_range();
  if (!inside_range(*range, *uv)) return std::nullopt;
  // A seed from the wrong side can lead Newton to the farthest point or a
  // saddle, which a plane search would then follow to the wrong crossing;
  // a true foot point is never farther than the seed's own point.
  const Point3 foot = s.evaluate(uv->x, uv->y);
  if (!at_seed) at_seed = s.evaluate(seed.x, seed.y);
  if (!(core::distance2(foot, p) <= core::distance2(*at_seed, p))) return std::nullopt;
  return geometry::PlaneSearchStart{*uv, foot};
}

namespace {

std::optional<IntersectionPoint> seeded_point(const IntersectionCurve& curve, double t,
                                              const IntersectionPoint& seed) {
  // Without a spline surface no search takes the seed, and the unseeded
  // searches made here would only be made again by the caller.
  if (!seeded_kind(curve.surface0) && !seeded_kind(curve.surface1)) return std::nullopt;
  const Point3 p = polyline_point(curve.leader, t);
  bool seeded = false;
  std::optional<geometry::SurfaceParameterBounds> range0, range1;
  const auto start0 = seeded_start_foot(curve.surface0, range0, p, seed.parameter0, seeded);
  if (!start0) return std::nullopt;
  const auto start1 = seeded_start_foot(curve.surface1, range1, p, seed.parameter1, seeded);
  if (!start1 || !seeded) return std::nullopt;
  return geometry::intersection_point_in_plane(curve.surface0, *start0, curve.surface1, *start1, p,
                                               polyline_direction(curve.leader, t), kSearchTrials);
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
  // Read on the leader's longest segment: a point of the decision meshes'
  // crossing lies within a chord of the curve, so a segment shorter than
  // that may run against the curve (a coarse mesh folded across it sends
  // its crossing back over many short steps and on in one long one), and
  // the longest one points the way the curve runs. Not so an end segment
  // that turns back over a longer run of the leader than itself: a mesh
  // folded beside the edge where the curve ends runs its crossing on past
  // that edge, over the surface's continuation, and back to the end point
  // in one step; that step is passed over while another is left.
  const std::vector<Point3>& p = curve.leader.points;
  const std::size_t segments = p.size() < 2 ? 0 : p.size() - 1;
  // Whether end segment `e` runs back over more of the leader than its own
  // length: the segments next to it, walking away by `step`, that point
  // against it.
  const auto turns_back = [&p, segments](std::size_t e, std::ptrdiff_t step) {
    const Vector3 end = p[e + 1] - p[e];
    const double length = core::magnitude(end);
    double against = 0.0;
    for (std::ptrdiff_t k = static_cast<std::ptrdiff_t>(e) + step;
         k >= 0 && k < static_cast<std::ptrdiff_t>(segments) && !(against > length); k += step) {
      const Vector3 s = p[static_cast<std::size_t>(k) + 1] - p[static_cast<std::size_t>(k)];
      if (!(core::dot(s, end) < 0.0)) break;
      against += core::magnitude(s);
    }
    return against > length;
  };
  const bool skip_first = segments > 2 && turns_back(0, 1);
  const bool skip_last = segments > 2 && turns_back(segments - 1, -1);
  double t = (static_cast<double>(p.size()) - 1.0) * 0.5;
  double longest = -1.0;
  for (std::size_t i = 0; i < segments; ++i) {
    if ((i == 0 && skip_first) || (i + 1 == segments && skip_last)) continue;
    const double length = core::distance(p[i], p[i + 1]);
    if (length > longest) {
      longest = length;
      t = static_cast<double>(i) + 0.5;
    }
  }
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
