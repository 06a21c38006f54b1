// The model family's start and acceptance tests: the shared ones of
// intersection_curve_impl.hpp on model surfaces, so that the finders and
// their callers judge points by one rule.
#include "kernel/geometry/intersection_point_check.hpp"

#include "kernel/geometry/intersection_curve_impl.hpp"
#include "kernel/geometry/surface_normal_model.hpp"

namespace vantorel::kernel::geometry {

std::pair<Vector3, Vector3> surface_normal_pair(const Surface& surface0, const Point2& uv0,
                                                const Surface& surface1, const Point2& uv1) {
  const Vector3 n0 = normal(surface0, uv0.x, uv0.y);
  return {n0, normal(surface1, uv1.x, uv1.y)};
}

IntersectionStart intersection_start_check(const Surface& surface0, const Point2& uv0,
                                           const Point3& point0, const Surface& surface1,
                                           const Point2& uv1, const Point3& point1,
                                           const Point3& p) {
  return intersection_detail::start_check(surface0, uv0, point0, surface1, uv1, point1, p);
}

bool accept_intersection_point(const Point3& point0, const Point3& point1, const Point3& p,
                               const IntersectionStart& start, const Surface& surface0,
                               const Point2& uv0, const Surface& surface1, const Point2& uv1) {
  return intersection_detail::accept(point0, point1, p, start, surface0, uv0, surface1, uv1);
}

}  // namespace vantorel::kernel::geometry
