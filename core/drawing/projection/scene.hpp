#pragma once
// The view-independent scene of a drawing's source model: every body's
// measured faces and edges, moved apart by the explode factor, reduced to
// what hidden-line projection needs (all triangles, the edges as sampled
// polylines with their keys, the curved faces with per-vertex normals, and
// the coaxial cylinder groups that stand for holes and bosses).
#include <memory>
#include <string>
#include <vector>

#include "kernel/api/kernel_error.hpp"
#include "kernel/api/query_records.hpp"
#include "core/drawing/projection/records.hpp"

namespace vantorel::core::drawing::projection {

using MeasuredBody = kernel::api::BodyMeasurement;

struct SceneBody {
  std::string id;                          // prefixes every edge and face key
  std::vector<std::uint8_t> tangent_flags;  // by edge id; may be short or empty
  std::shared_ptr<const MeasuredBody> measured;
  Vector3 explode_offset;                   // moved by explode × this
};

// The scene, or "projection crashed: <text>" (kind Crashed) when a record
// breaks its invariants (a triangle index beyond the face's vertices).
kernel::api::KernelResult<ProjectionScene> build_projection_scene(const std::vector<SceneBody>& bodies,
                                                                  double explode);

// Inside test by the parity of one fixed ray's crossings.
bool point_inside_triangles(const std::vector<Triangle3>& triangles, const Point3& p);

}  // namespace vantorel::core::drawing::projection
