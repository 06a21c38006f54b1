/*
 * Supplies the searches through which imported edges get their (u, v) points. step_uv_searches
 * wraps the geometry searches and the exact curve image in callables, and
 * intersection_uv_points_on handles intersection curves by solving on both surfaces and reading
 * the target's side.
 */
#include "kernel/io/step_uv_searches.hpp"

#include "kernel/geometry/step_intersection_search.hpp"
#include "kernel/geometry/step_surface_search.hpp"
#include "kernel/io/imported/step_pcurve_match.hpp"

namespace vantorel::kernel::io {
namespace {

namespace g = geometry;
namespace sg = geometry::step_geometry;

constexpr std::size_t kIntersectionTrials = 100;

}  // namespace

std::optional<std::vector<core::Point2>> intersection_uv_points_on(
    const sg::IntersectionCurve& curve, std::span<const double> parameters,
    const sg::Surface& target) {
  // This is exact equality, so a surface of the same shape described differently is turned away.
  // If both surfaces equal the target, the first one is read.
  const bool on_first = *curve.surface0 == target;
  if (!on_first && !(*curve.surface1 == target)) return std::nullopt;
  const sg::Curve& leader = *curve.leader;
  std::vector<core::Point2> out;
  out.reserve(parameters.size());
  for (const double t : parameters) {
    const core::Point3 p = leader.evaluate(t);
    std::optional<g::IntersectionPoint> found =
        g::intersection_point_in_plane(*curve.surface0, std::nullopt, *curve.surface1,
                                       std::nullopt, p, leader.derivative(t), kIntersectionTrials);
    if (!found)
      found = g::nearest_intersection_point(*curve.surface0, *curve.surface1, p,
                                            kIntersectionTrials);
    // One point that cannot be found discards the whole list, so a returned list has one entry per
    // parameter and callers can pair them by index.
    if (!found) return std::nullopt;
    out.push_back(on_first ? found->parameter0 : found->parameter1);
  }
  return out;
}

UvSearches step_uv_searches() {
  UvSearches searches;
  // The callables capture nothing, so they hold no references and can outlive this call.
  searches.find_parameter = [](const sg::Surface& s, const core::Point3& p,
                               std::optional<core::Point2> hint, std::size_t trials) {
    return sg::find_parameter(s, p, hint, trials);
  };
  searches.nearest_parameter = [](const sg::Surface& s, const core::Point3& p,
                                  std::optional<core::Point2> hint, std::size_t trials) {
    return sg::nearest_parameter(s, p, hint, trials);
  };
  searches.exact_uv_curve = [](const sg::Curve& curve, const sg::Surface& surface) {
    return parameter_curve_on(curve, surface);
  };
  searches.uv_points_on = [](const sg::IntersectionCurve& curve, std::span<const double> ts,
                             const sg::Surface& target) {
    return intersection_uv_points_on(curve, ts, target);
  };
  return searches;
}

}  // namespace vantorel::kernel::io
