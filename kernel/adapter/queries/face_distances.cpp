/*
 * Finds the distance from a point to each face by an exhaustive search over the body's cached
 * triangles. The operation hands its query check and its work to framed_on_solid, fetches the
 * triangles, reduces them to one minimum per face and turns list positions into face numbers.
 */
#include "kernel/adapter/queries/face_distances.hpp"

#include <cmath>
#include <limits>
#include <optional>

#include "kernel/adapter/bodies/operation_frame.hpp"
#include "kernel/core/closest_point_on_triangle.hpp"

namespace vantorel::kernel::adapter {

using core::Point3;

Point3 closest_point_on_triangle(const Point3& p, const Triangle& t) {
  return core::closest_point_on_triangle(p, t[0], t[1], t[2]);
}

std::vector<double> distances_to_faces(const FaceTriangles& faces, const Point3& query) {
  std::vector<double> out;
  out.reserve(faces.size());
  for (const std::vector<Triangle>& triangles : faces) {
    double best = std::numeric_limits<double>::infinity();
    for (const Triangle& t : triangles) {
      const double d = core::distance(query, closest_point_on_triangle(query, t));
      if (d < best) best = d;  // NaN never compares smaller
    }
    // A face without triangles still gets its entry, since the position in this list becomes the
    // face number in the records.
    out.push_back(best);
  }
  return out;
}

KernelResult<std::vector<api::FaceDistance>> face_distances_operation(const api::ShapeHandle& body,
                                                                      const Point3& query) {
  const auto check = [&]() -> std::optional<KernelError> {
    // With a NaN coordinate no comparison in the search would succeed, and each face would come
    // out at infinity.
    if (std::isfinite(query.x) && std::isfinite(query.y) && std::isfinite(query.z))
      return std::nullopt;
    return KernelError{"face distances: the query point must have finite coordinates",
                       std::nullopt, KernelErrorKind::Refused};
  };
  return framed_on_solid("face distances", body, check, [&](const topology::Solid& solid) {
    // Holding the shared pointer keeps the list alive even if the cache drops this body meanwhile.
    const std::shared_ptr<const FaceTriangles> triangles =
        face_triangles(body, solid.boundaries());
    const std::vector<double> distances = distances_to_faces(*triangles, query);
    std::vector<api::FaceDistance> records;
    records.reserve(distances.size());
    for (std::size_t f = 0; f < distances.size(); ++f)
      records.push_back({static_cast<std::uint32_t>(f), distances[f]});
    return records;
  });
}

}  // namespace vantorel::kernel::adapter
