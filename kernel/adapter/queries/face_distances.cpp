#include "kernel/adapter/queries/face_distances.hpp"

#include <cmath>
#include <limits>
#include <optional>

#include "kernel/adapter/operation_frame.hpp"

namespace vantorel::kernel::adapter {

using core::Point3;
using core::Vector3;

Point3 closest_point_on_triangle(const Point3& p, const Triangle& t) {
  const Point3& a = t[0];
  const Point3& b = t[1];
  const Point3& c = t[2];
  const Vector3 ab = b - a;
  const Vector3 ac = c - a;
  const Vector3 ap = p - a;
  const double d1 = core::dot(ab, ap);
  const double d2 = core::dot(ac, ap);
  if (d1 <= 0.0 && d2 <= 0.0) return a;

  const Vector3 bp = p - b;
  const double d3 = core::dot(ab, bp);
  const double d4 = core::dot(ac, bp);
  if (d3 >= 0.0 && d4 <= d3) return b;

  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0) return a + ab * (d1 / (d1 - d3));

  const Vector3 cp = p - c;
  const double d5 = core::dot(ab, cp);
  const double d6 = core::dot(ac, cp);
  if (d6 >= 0.0 && d5 <= d6) return c;

  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0) return a + ac * (d2 / (d2 - d6));

  const double va = d3 * d6 - d5 * d4;
  if (va <= 0.0 && (d4 - d3) >= 0.0 && (d5 - d6) >= 0.0)
    return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));

  const double denom = 1.0 / (va + vb + vc);
  const double v = vb * denom;
  const double w = vc * denom;
  return a + ab * v + ac * w;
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
    out.push_back(best);
  }
  return out;
}

KernelResult<std::vector<api::FaceDistance>> face_distances_operation(const api::ShapeHandle& body,
                                                                      const Point3& query) {
  const auto check = [&]() -> std::optional<KernelError> {
    if (std::isfinite(query.x) && std::isfinite(query.y) && std::isfinite(query.z))
      return std::nullopt;
    return KernelError{"face distances: the query point must have finite coordinates",
                       std::nullopt, KernelErrorKind::Refused};
  };
  return framed_on_solid("face distances", body, check, [&](const topology::Solid& solid) {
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
