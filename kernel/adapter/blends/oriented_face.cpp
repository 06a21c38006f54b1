/*
 * Turns the wire counter-clockwise about the wanted direction, then fits it to the surface. Where
 * the surface normal at the probe opposes the direction, the wire is reversed and the face
 * inverted together, so the boundary still runs counter-clockwise seen from outside.
 */
#include "kernel/adapter/blends/oriented_face.hpp"

#include <vector>

#include "kernel/adapter/blends/blend_setup.hpp"
#include "kernel/geometry/surface_normal_model.hpp"
#include "kernel/geometry/surface_search.hpp"

namespace vantorel::kernel::adapter::blend {

base::Result<Face, BlendError> oriented_blend_face(Wire wire, geometry::Surface surface,
                                                   const Point3& probe, const Vector3& direction) {
  const std::vector<Point3> samples = edge_sample_points(wire);
  if (!samples.empty()) {
    double twice_area = 0.0;
    for (std::size_t k = 0; k < samples.size(); ++k) {
      const Vector3 a = samples[k] - probe;
      const Vector3 b = samples[(k + 1) % samples.size()] - probe;
      twice_area += core::dot(core::cross(a, b), direction);
    }
    // Only the sign of the sum counts, so the direction may have any length. Zero keeps the wire;
    // NaN fails the comparison and reverses it.
    if (!(twice_area >= 0.0)) wire = wire.inverse();
  }
  const std::optional<core::Point2> uv =
      geometry::nearest_parameter(surface, probe, std::nullopt, 100);
  if (!uv) return base::Err(BlendError{BlendErrorKind::kFailed, "internal: blend surface probe"});
  const Vector3 n = geometry::normal(surface, uv->x, uv->y);
  const bool along = core::dot(n, direction) >= 0.0;
  if (!along) wire = wire.inverse();
  Face face = Face::new_unchecked({std::move(wire)},
                                  topology::Shared<geometry::Surface>(std::move(surface)));
  if (!along) face.invert();
  return face;
}

}  // namespace vantorel::kernel::adapter::blend
