#pragma once
// How far a point lies from every face of a body, measured on the body's
// tessellation (the cached face triangles), for face selectors that carry a
// point to be near.
#include <span>
#include <vector>

#include "kernel/adapter/bodies/face_triangles.hpp"
#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/api/operation_records.hpp"
#include "kernel/api/shape_handle.hpp"

namespace vantorel::kernel::adapter {

// The point of triangle (a, b, c) nearest to p, by the triangle's Voronoi
// regions: a corner, an edge, or the interior by barycentric weights.
core::Point3 closest_point_on_triangle(const core::Point3& p, const Triangle& t);

// Per face, the smallest distance from `query` to its triangles; +infinity
// for a face without triangles. A degenerate triangle whose distance comes
// out NaN is passed over.
std::vector<double> distances_to_faces(const FaceTriangles& faces, const core::Point3& query);

// The direct-edit query on a body: one record per face in face numbering.
// A query point with a coordinate that is not finite is refused (kind 0):
// it would give a distance to no face at all.
KernelResult<std::vector<api::FaceDistance>> face_distances_operation(const api::ShapeHandle& body,
                                                                      const core::Point3& query);

}  // namespace vantorel::kernel::adapter
