#pragma once
// Placing a body by a 4 × 4 matrix (column-major, acting on column vectors):
// a new body of the same kind whose geometry is the input's mapped by the
// matrix, points with the division by w. A face or solid is copied with
// new cells throughout; a mesh-only body gets a transformed copy of its
// mesh, its exact shell (when it has one) transformed the same way, and its
// mass properties measured again (its normals follow the inverse transpose
// of the linear part, so that an uneven scale still shades it right). A mirroring matrix (negative determinant)
// turns every face, or every triangle, over so that the result still faces
// outward.
//
// A moved solid is the same body in a new place: every face, edge and
// vertex keeps its stable id, and the id allocator carries on where the
// input's stood, so selections by stable id survive the move.
//
// Refusals before the work (kind 5, no advice), in this order:
//   a non-finite entry (rows first)        "transform matrix is not finite"
//   |determinant| < 1e-12                  "transform matrix is singular"
//   a last row other than (0, 0, 0, 1)     "transform matrix is not affine
//                                           (its last row must be (0, 0, 0, 1))"
// Another kernel's handle answers "shape belongs to another kernel" (kind
// 8) from inside the work, so a raised cancel flag wins over it.
#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/api/shape_handle.hpp"
#include "kernel/core/vector_math.hpp"

namespace vantorel::kernel::adapter {

KernelResult<api::ShapeHandle> transform_operation(const api::ShapeHandle& body,
                                                   const core::Matrix4& m);

}  // namespace vantorel::kernel::adapter
