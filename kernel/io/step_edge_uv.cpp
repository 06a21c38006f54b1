/*
 * Turns a face's boundary edge into a list of (u, v) points by trying ready-made parameter data
 * before searching the surface. edge_uv_polyline turns away malformed input and branches on the
 * curve's kind; the routes that end in a search divide a curve in space and hand the samples to
 * locate_all. There one UvWalk links the samples: each accepted (u, v) is both the search hint and
 * the seam reference for the next. Samples must therefore be visited in curve order, with a fresh
 * walk for each edge. A failed sample discards the whole list, so callers get no partial polyline
 * from the walk.
 */
#include "kernel/io/step_edge_uv.hpp"

#include <cmath>
#include <numbers>
#include <type_traits>
#include <variant>

#include "kernel/io/imported/step_conversion.hpp"
#include "kernel/io/imported/step_pcurve_match.hpp"
#include "kernel/io/imported/tolerances.hpp"
#include "kernel/mesh/polyline_curve.hpp"
#include "kernel/traits/curve_division.hpp"
#include "kernel/traits/step_curve_division.hpp"

namespace vantorel::kernel::io {
namespace {

namespace g = geometry;
namespace sg = geometry::step_geometry;
using core::Point2;
using core::Point3;

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kFourPi = 4.0 * std::numbers::pi;

using Interval = std::optional<std::pair<double, double>>;

// Callers give the directions as they stand with the orientation flag set; a cleared flag
// exchanges the two parameters, so the properties must move with them or an angle would be treated
// as a length.
SurfaceDirections oriented(SurfaceDirections natural, bool orientation) {
  if (!orientation) std::swap(natural.u, natural.v);
  return natural;
}

// The direction along a swept curve, judged on the space curve inside any
// surface-curve wrappers.
DirectionProperties swept_curve_direction(const sg::Curve& curve) {
  // Only the line test looks through the wrappers; periodicity is asked of the curve as it was
  // given. The loop is needed because a wrapper's space curve may itself be a wrapper.
  const sg::Curve* inner = &curve;
  while (const auto* wrapper = std::get_if<sg::SurfaceCurve>(&inner->kind)) {
    inner = &wrapper->curve_3d.get();
  }
  const bool is_line = std::holds_alternative<g::Line<Point3>>(inner->kind);
  return DirectionProperties{curve.is_periodic(), !is_line};
}

constexpr DirectionProperties kFree{false, false};
constexpr DirectionProperties kClamped{false, true};
// An angle carries both flags, yet clamp_uv_coordinate takes only the periodic one and tests it
// first, so angles are wrapped rather than snapped.
constexpr DirectionProperties kAngle{true, true};

// Gives the interval only when both ends are bounded and the direction is periodic or clamped.
// Nothing here makes clamp_uv_coordinate pass a first value through unchanged, as along a
// cylinder's line.
Interval domain_interval(const g::ParameterBounds& bounds, const DirectionProperties& direction) {
  if (!bounds.first.is_bounded() || !bounds.second.is_bounded()) return std::nullopt;
  if (!direction.clamped && !direction.periodic) return std::nullopt;
  return std::pair(bounds.first.value, bounds.second.value);
}

// The first (u, v) that the searches give for the point: exact with the
// hint, exact without, nearest with the hint, nearest without. Without a
// hint the hinted attempts are the same as the plain ones and are skipped.
std::optional<Point2> search_point(const Point3& point, const sg::Surface& surface,
                                   const std::optional<Point2>& hint, const UvSearches& searches) {
  for (const auto* search : {&searches.find_parameter, &searches.nearest_parameter}) {
    // Calling an empty std::function would throw, so a search that was not supplied is passed
    // over.
    if (!*search) continue;
    if (hint) {
      if (auto uv = (*search)(surface, point, hint, kUvSearchTrials)) return uv;
    }
    if (auto uv = (*search)(surface, point, std::nullopt, kUvSearchTrials)) return uv;
  }
  return std::nullopt;
}

std::optional<std::vector<Point2>> locate_all(const std::vector<Point3>& points,
                                              const sg::Surface& surface,
                                              const UvSearches& searches) {
  UvWalk walk;
  std::vector<Point2> uv;
  uv.reserve(points.size());
  for (const Point3& p : points) {
    std::optional<Point2> located = locate_uv_point(p, surface, walk, searches);
    if (!located) break;
    uv.push_back(*located);
  }
  // The flag, not the number of points, decides the result: a failure on the fifth sample drops
  // the four already located, while an empty input gives an empty list rather than nothing.
  if (walk.failed) return std::nullopt;
  return uv;
}

std::optional<std::vector<Point2>> uv_division_points(const g::UvCurve& curve, double tolerance) {
  const auto [a, b] = curve.parameter_range();
  auto division = mesh::try_uv_curve_division(curve, a, b, tolerance);
  if (!division) return std::nullopt;
  return std::move(division->points);
}

std::optional<std::vector<Point2>> parameter_curve_uv(const sg::StepParameterCurve& curve,
                                                      const sg::Surface& surface,
                                                      double tolerance,
                                                      const UvSearches& searches) {
  const sg::Surface& own = curve.surface.get();
  // On its own surface the curve is already the answer. On any other surface its (u, v) values
  // mean nothing, so the curve is lifted to space through its own surface and located afresh on
  // the target.
  if (own == surface) return uv_division_points(curve.curve, tolerance);
  const auto [a, b] = curve.curve.parameter_range();
  // This route calls the adaptive division directly instead of a try_ form that can report
  // failure, so the tolerance is tested first.
  if (!traits::division_tolerance_ok(tolerance)) return std::nullopt;
  const auto point_at = [&](double t) {
    const Point2 uv = curve.curve.evaluate(t);
    return own.evaluate(uv.x, uv.y);
  };
  traits::Division<Point3> division = traits::adaptive_curve_division(point_at, a, b, tolerance);
  return locate_all(division.points, surface, searches);
}

std::optional<std::vector<Point2>> intersection_curve_uv(const sg::IntersectionCurve& curve,
                                                         const sg::Surface& surface,
                                                         double tolerance,
                                                         const UvSearches& searches) {
  const sg::Curve& leader = curve.leader.get();
  // Tries the exact image first, then locating the leader's samples, and last the curve's own
  // parameters. Each step that yields nothing falls through to the next.
  if (searches.exact_uv_curve) {
    if (auto image = searches.exact_uv_curve(leader, surface)) {
      if (auto points = uv_division_points(image->curve, tolerance)) return points;
    }
  }
  if (auto points = project_curve_to_uv(leader, surface, tolerance, searches)) return points;
  const auto [a, b] = leader.parameter_range();
  // The leader is divided again because uv_points_on needs the parameters of the samples, and
  // project_curve_to_uv returns only (u, v) points.
  auto division = traits::try_curve_division(leader, a, b, tolerance);
  if (!division || !searches.uv_points_on) return std::nullopt;
  return searches.uv_points_on(curve, division->params, surface);
}

}  // namespace

SurfaceDirections surface_directions(const sg::Surface& surface) {
  return std::visit(
      [](const auto& kind) -> SurfaceDirections {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, sg::ElementarySurface>) {
          return std::visit(
              [](const auto& e) -> SurfaceDirections {
                using E = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<E, g::Plane>) {
                  return {kFree, kFree};
                } else if constexpr (std::is_same_v<E, sg::SphereSurface>) {
                  return oriented({kAngle, kClamped}, e.orientation);
                } else if constexpr (std::is_same_v<E, sg::TorusSurface>) {
                  // Both directions are alike, so exchanging them would change nothing and the
                  // orientation flag is not consulted.
                  return {kAngle, kAngle};
                } else {
                  return oriented({kFree, kAngle}, e.orientation);  // cylinders and cones
                }
              },
              kind.kind);
        } else if constexpr (std::is_same_v<K, sg::SweptSurface>) {
          if (const auto* extrusion = std::get_if<sg::ExtrusionSurface>(&kind.kind)) {
            return {swept_curve_direction(extrusion->curve), kFree};
          }
          const auto& revolution = std::get<sg::RevolutionSurface>(kind.kind);
          return oriented({swept_curve_direction(revolution.entity.curve), kAngle},
                          revolution.orientation);
        } else {
          return {kClamped, kClamped};  // B-spline and NURBS surfaces
        }
      },
      surface.kind);
}

std::optional<double> clamp_uv_coordinate(double x, bool has_previous, double previous,
                                          bool periodic, Interval interval) {
  if (!std::isfinite(x)) return std::nullopt;
  // Takes the nearest of five shifts by whole turns. With previous 6.2 and x 0.1 the result is
  // about 6.383, beyond a domain of [0, 2π]; pulling it back would make the polyline jump across
  // the seam.
  if (has_previous && periodic) {
    double best = x - kFourPi;
    double best_distance = std::abs(best - previous);
    for (double candidate : {x - kTwoPi, x, x + kTwoPi, x + kFourPi}) {
      const double distance = std::abs(candidate - previous);
      // The strict comparison leaves a tie with the lower candidate: previous 0 and x π give −π,
      // since x − 2π is tried before x.
      if (distance < best_distance) {
        best = candidate;
        best_distance = distance;
      }
    }
    return best;
  }
  if (!interval) return x;
  const auto [lo, hi] = *interval;
  if (periodic) {
    if (std::abs(hi - lo) <= kDomainTolerance) return lo;
    // Removes the whole turns between lo and x. For [0, 2π] and x −0.5 the floor is −1, so w is
    // about 5.783. The corrections below catch a w that falls outside the interval, by rounding
    // for instance, and the final min and max guarantee a result within [lo, hi].
    double w = x - kTwoPi * std::floor((x - lo) / kTwoPi);
    if (w < lo) w += kTwoPi;
    if (w > hi) w -= kTwoPi;
    return std::min(std::max(lo, w), hi);
  }
  // Reached by directions that are not periodic, with or without a previous point. With lo 0, a
  // value of −5e-7 becomes 0, while −0.01 is returned as it is.
  if (x < lo && lo - x < kDomainTolerance) return lo;
  if (x > hi && x - hi < kDomainTolerance) return hi;
  return x;
}

std::optional<Point2> locate_uv_point(const Point3& point, const sg::Surface& surface,
                                      UvWalk& walk, const UvSearches& searches) {
  // Clearing the previous point keeps a stale hint from any later sample, while the flag stays
  // set, as nothing here resets it.
  const auto fail = [&]() -> std::optional<Point2> {
    walk.previous.reset();
    walk.failed = true;
    return std::nullopt;
  };
  const std::optional<Point2> found = search_point(point, surface, walk.previous, searches);
  if (!found) return fail();
  const SurfaceDirections directions = surface_directions(surface);
  const auto [u_bounds, v_bounds] = surface.parameter_range();
  const bool has_previous = walk.previous.has_value();
  // The default point only fills the argument; has_previous keeps it from being used as a
  // reference.
  const Point2 previous = walk.previous.value_or(Point2());
  const std::optional<double> u =
      clamp_uv_coordinate(found->x, has_previous, previous.x, directions.u.periodic,
                          domain_interval(u_bounds, directions.u));
  if (!u) return fail();
  const std::optional<double> v =
      clamp_uv_coordinate(found->y, has_previous, previous.y, directions.v.periodic,
                          domain_interval(v_bounds, directions.v));
  if (!v) return fail();
  // Stored only after both coordinates succeed, so the walk never holds a half-updated point. The
  // value kept is the shifted one, which lets an angle go on growing past the domain over several
  // samples.
  walk.previous = Point2(*u, *v);
  return walk.previous;
}

std::optional<std::vector<Point2>> project_curve_to_uv(const sg::Curve& curve,
                                                       const sg::Surface& surface,
                                                       double tolerance,
                                                       const UvSearches& searches) {
  const auto [a, b] = curve.parameter_range();
  auto division = traits::try_curve_division(curve, a, b, tolerance);
  if (!division) return std::nullopt;
  return locate_all(division->points, surface, searches);
}

std::optional<std::vector<Point2>> edge_uv_polyline(const sg::Curve& curve,
                                                    const sg::Surface& surface, double tolerance,
                                                    const UvSearches& searches) {
  // Comes before any evaluation or division, so the branches below work only on data that passed
  // both checks.
  if (check_step_curve(curve) || check_step_surface(surface)) return std::nullopt;
  return std::visit(
      [&](const auto& kind) -> std::optional<std::vector<Point2>> {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, sg::StepParameterCurve>) {
          return parameter_curve_uv(kind, surface, tolerance, searches);
        } else if constexpr (std::is_same_v<K, sg::SurfaceCurve>) {
          if (const sg::AssociatedGeometry* match = find_matching_pcurve(kind, surface)) {
            // A matching pcurve that cannot be divided does not end the attempt; the space curve
            // is then located on the surface instead.
            if (auto points = uv_division_points(*match->pcurve, tolerance)) return points;
          }
          return project_curve_to_uv(kind.curve_3d.get(), surface, tolerance, searches);
        } else if constexpr (std::is_same_v<K, sg::IntersectionCurve>) {
          return intersection_curve_uv(kind, surface, tolerance, searches);
        } else {
          return project_curve_to_uv(curve, surface, tolerance, searches);
        }
      },
      curve.kind);
}

}  // namespace vantorel::kernel::io
