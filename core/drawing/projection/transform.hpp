#pragma once
// A measured body moved rigidly: how assembly components are placed and
// how an exploded scene moves its bodies apart.
#include "core/drawing/projection/scene.hpp"
#include "kernel/core/vector_math.hpp"

namespace vantorel::core::drawing::projection {

using kernel::core::Matrix3;

// Directions (face normals and axes, edge directions and circle axes) are
// rotated; points (origins, vertices, centroids, edge centres, samples and
// ends) are rotated and then moved by `translation`. Everything else is
// copied; the input is not touched.
MeasuredBody transform_measured_body(const MeasuredBody& body, const Matrix3& rotation, const Vector3& translation);

}  // namespace vantorel::core::drawing::projection
