#pragma once
// The view-independent scene of a drawing's source model: every body's
// measured faces and edges, moved apart by the explode factor, reduced to
// what hidden-line projection needs (all triangles, the edges as sampled
// polylines with their keys, the curved faces with per-vertex normals, and
// the coaxial cylinder groups that stand for holes and bosses).
#include <memory>
#include <span>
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
bool point_inside_triangles(const SceneTriangles& triangles, const Point3& p);

// The inside test of many points at once, each answer that of
// point_inside_triangles: a triangle is tried only on the points whose ray
// may cross it (seen along the ray, near its box), so the work grows with
// the triangles and the crossings, not with their product. `tried`, when
// given, receives how many (triangle, point) pairs were tested.
std::vector<char> points_inside_triangles(const SceneTriangles& triangles, std::span<const Point3> points,
                                          std::size_t* tried = nullptr);

}  // namespace vantorel::core::drawing::projection
