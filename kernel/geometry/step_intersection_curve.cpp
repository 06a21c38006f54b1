// Intersection curves of imported surfaces: the imported family of the
// shared searches and evaluation (intersection_curve_impl.hpp). The curve's
// ends snap onto its leader's only where both of the leader's bounds are
// included ones.
#include "kernel/geometry/step_intersection_curve.hpp"

#include <chrono>

#include "kernel/geometry/intersection_curve_impl.hpp"
#include "kernel/geometry/intersection_search_counter.hpp"
#include "kernel/geometry/step_intersection_search.hpp"
#include "kernel/geometry/step_surface_normal.hpp"
#include "kernel/geometry/step_surface_search.hpp"

namespace vantorel::kernel::geometry {

namespace intersection_detail {

// The shared search and evaluation templates reach a surface through these static functions, so
// each one must keep the name, argument order and return type the templates expect. Parameters
// stay in the (u, v) order of the imported surface throughout.
template <>
struct SurfaceFamily<step_geometry::Surface> {
  using S = step_geometry::Surface;
  static Point3 point(const S& s, double u, double v) { return s.evaluate(u, v); }
  // The table holds the partials with i + j up to `order`; jet_from_table only rearranges it, so
  // the second-order record carries no more than the table was asked for.
  static SurfaceSecondDerivatives jet(const S& s, std::size_t order, double u, double v) {
    return jet_from_table(s.derivatives(order, u, v));
  }
  static core::SurfaceDerivatives<Vector3> derivatives(const S& s, std::size_t n, double u,
                                                       double v) {
    return s.derivatives(n, u, v);
  }
  static Vector3 normal(const S& s, double u, double v) { return step_geometry::normal(s, u, v); }
  // No hint is passed on: a search that starts here relies on the trials of the surface's own
  // nearest-point search alone. An empty result means that search found no parameter.
  static std::optional<Point2> nearest_parameter(const S& s, const Point3& p, std::size_t trials) {
    return step_geometry::nearest_parameter(s, p, std::nullopt, trials);
  }
};

}  // namespace intersection_detail

namespace shared = intersection_detail;

namespace {

// The plain locate, counted in the process-wide search totals.
struct CountedLocate {
  std::optional<IntersectionPoint> operator()(const step_geometry::Surface& s0,
                                              const step_geometry::Surface& s1, const Point3& p,
                                              const Vector3& t, std::size_t trials) const {
    // The count is taken after the search returns and before its result is looked at, so a search
    // that finds nothing adds its time to the totals too.
    const auto start = std::chrono::steady_clock::now();
    std::optional<IntersectionPoint> found = shared::locate(s0, s1, p, t, trials);
    count_intersection_search(std::chrono::steady_clock::now() - start);
    return found;
  }
};

}  // namespace

std::optional<IntersectionPoint> intersection_point_in_plane(
    const step_geometry::Surface& surface0, std::optional<Point2> hint0,
    const step_geometry::Surface& surface1, std::optional<Point2> hint1, const Point3& point,
    const Vector3& direction, std::size_t trials) {
  return shared::point_in_plane(surface0, hint0, surface1, hint1, point, direction, trials);
}

// The hints come last in this signature so that they can default to nothing; the shared search
// wants each one beside its surface, hence the changed order of arguments. This call and the one
// above go to the shared code directly and do not pass through CountedLocate.
std::optional<IntersectionPoint> nearest_intersection_point(
    const step_geometry::Surface& surface0, const step_geometry::Surface& surface1,
    const Point3& point, std::size_t trials, std::optional<Point2> hint0,
    std::optional<Point2> hint1) {
  return shared::nearest_point(surface0, hint0, surface1, hint1, point, trials);
}

namespace step_geometry {

// Both surfaces and the leader are dereferenced without a test, so the curve must hold all three.
// The end rule is given here and not to the two derivative functions below: near an included end
// the point becomes the leader's own, while the derivatives take no such rule.
Point3 intersection_curve_point(const IntersectionCurve& curve, double t) {
  return shared::curve_point(*curve.surface0, *curve.surface1, *curve.leader, t,
                             shared::EndSnap::IncludedEnds, CountedLocate{});
}

Vector3 intersection_curve_derivative(const IntersectionCurve& curve, double t) {
  return shared::curve_derivative(*curve.surface0, *curve.surface1, *curve.leader, t,
                                  CountedLocate{});
}

core::CurveDerivatives<Vector3> intersection_curve_derivatives(const IntersectionCurve& curve,
                                                               std::size_t n, double t) {
  return shared::curve_derivatives(*curve.surface0, *curve.surface1, *curve.leader, n, t,
                                   CountedLocate{});
}

}  // namespace step_geometry

}  // namespace vantorel::kernel::geometry
