/*
 * Returns a copy of a body in which points go through rotation then translation and directions
 * through rotation alone, with absent optionals staying absent.
 */
#include "core/drawing/projection/transform.hpp"

namespace vantorel::core::drawing::projection {

MeasuredBody transform_measured_body(const MeasuredBody& body, const Matrix3& rotation, const Vector3& translation) {
  const auto point = [&](const Point3& p) { return Point3::from_vec(rotation * p.to_vec() + translation); };
  const auto vector = [&](const std::optional<Vector3>& v) -> std::optional<Vector3> {
    if (!v) return std::nullopt;
    return rotation * *v;
  };
  const auto opt_point = [&](const std::optional<Point3>& p) -> std::optional<Point3> {
    if (!p) return std::nullopt;
    return point(*p);
  };
  // The full copy carries over triangles, indices, radii, areas and lengths, which stay true only
  // if the matrix neither scales nor shears. A new field holding a position or direction must be
  // added to the loops below.
  MeasuredBody out = body;
  for (auto& face : out.faces) {
    face.normal = vector(face.normal);
    face.axis = vector(face.axis);
    face.origin = opt_point(face.origin);
    for (Point3& p : face.positions) p = point(p);
    face.centroid = point(face.centroid);
  }
  for (auto& edge : out.edges) {
    edge.direction = vector(edge.direction);
    edge.axis = vector(edge.axis);
    edge.center = opt_point(edge.center);
    for (Point3& p : edge.samples) p = point(p);
    edge.start = point(edge.start);
    edge.end = point(edge.end);
  }
  return out;
}

}  // namespace vantorel::core::drawing::projection
