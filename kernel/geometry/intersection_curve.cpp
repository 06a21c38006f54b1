// Intersection curves of model surfaces (the model family of the shared
// searches of intersection_curve_impl.hpp) and their construction from the
// boolean pipeline's records.
#include "kernel/geometry/intersection_curve.hpp"

#include <utility>

#include "kernel/geometry/intersection_curve_impl.hpp"

namespace vantorel::kernel::geometry {

namespace shared = intersection_detail;

std::optional<IntersectionPoint> intersection_point_in_plane(
    const Surface& surface0, std::optional<Point2> hint0, const Surface& surface1,
    std::optional<Point2> hint1, const Point3& point, const Vector3& direction,
    std::size_t trials) {
  return shared::point_in_plane(surface0, hint0, surface1, hint1, point, direction, trials);
}

std::optional<IntersectionPoint> nearest_intersection_point(const Surface& surface0,
                                                            const Surface& surface1,
                                                            const Point3& point,
                                                            std::size_t trials,
                                                            std::optional<Point2> hint0,
                                                            std::optional<Point2> hint1) {
  return shared::nearest_point(surface0, hint0, surface1, hint1, point, trials);
}

std::optional<Vector3> intersection_tangent(const Vector3& normal0, const Vector3& normal1,
                                            const Point3& point,
                                            const core::CurveDerivatives<Vector3>& leader) {
  return shared::tangent_at(normal0, normal1, point, leader);
}

Point3 intersection_curve_point(const IntersectionCurve& curve, double t) {
  return shared::curve_point(*curve.surface0, *curve.surface1, *curve.leader, t,
                             shared::EndSnap::BoundedEnds);
}

Vector3 intersection_curve_derivative(const IntersectionCurve& curve, double t) {
  return shared::curve_derivative(*curve.surface0, *curve.surface1, *curve.leader, t);
}

core::CurveDerivatives<Vector3> intersection_curve_derivatives(const IntersectionCurve& curve,
                                                               std::size_t n, double t) {
  return shared::curve_derivatives(*curve.surface0, *curve.surface1, *curve.leader, n, t);
}

ParameterCurve parameter_curve_from_boundary_record(IntersectionBoundaryRecord record) {
  UvCurve uv = std::visit([](auto&& c) { return UvCurve(std::move(c)); }, std::move(record.curve));
  return ParameterCurve(std::move(uv), std::move(record.surface));
}

Curve curve_from_intersection_record(IntersectionCurveRecord record) {
  const auto boundary = [](std::optional<IntersectionBoundaryRecord>& b) {
    return b ? std::optional<ParameterCurve>(parameter_curve_from_boundary_record(std::move(*b)))
             : std::nullopt;
  };
  return IntersectionCurve(std::move(record.surface0), std::move(record.surface1),
                           Curve(std::move(record.leader)), boundary(record.boundary0),
                           boundary(record.boundary1));
}

}  // namespace vantorel::kernel::geometry
