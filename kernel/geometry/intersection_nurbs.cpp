// Intersection searches on pairs of rational surfaces: the rational family of
// the shared searches (intersection_curve_impl.hpp), used by the fillet
// engine's intersection curves.
#include <optional>

#include "kernel/geometry/intersection_curve.hpp"
#include "kernel/geometry/intersection_curve_impl.hpp"

namespace vantorel::kernel::geometry {

namespace shared = intersection_detail;

// Each hint stands beside its surface, which is also the order the shared search takes, so the
// arguments pass straight through.
std::optional<IntersectionPoint> intersection_point_in_plane(
    const NurbsSurface& surface0, std::optional<Point2> hint0, const NurbsSurface& surface1,
    std::optional<Point2> hint1, const Point3& point, const Vector3& direction,
    std::size_t trials) {
  return shared::point_in_plane(surface0, hint0, surface1, hint1, point, direction, trials);
}

// Unlike the search in a plane, this one takes both hints last, after the trial count, and the
// call moves each back beside its surface. The hints share one type, so a swapped pair would still
// compile and give each surface the other's guess.
std::optional<IntersectionPoint> nearest_intersection_point(const NurbsSurface& surface0,
                                                            const NurbsSurface& surface1,
                                                            const Point3& point,
                                                            std::size_t trials,
                                                            std::optional<Point2> hint0,
                                                            std::optional<Point2> hint1) {
  return shared::nearest_point(surface0, hint0, surface1, hint1, point, trials);
}

// The surfaces share one type too, so the compiler cannot catch a wrong order; `at`, `leader` and
// `n` are handed on with no check here.
std::optional<core::CurveDerivatives<Vector3>> intersection_derivatives_at(
    const NurbsSurface& surface0, const NurbsSurface& surface1, const IntersectionPoint& at,
    const core::CurveDerivatives<Vector3>& leader, std::size_t n) {
  return shared::derivatives_at(surface0, surface1, at, leader, n);
}

}  // namespace vantorel::kernel::geometry
