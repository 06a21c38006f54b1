#pragma once
// The section pieces both skins share, the loft's and the boundary's: where a
// profile segment begins, and the edge curve of a section's B-spline.
#include "kernel/api/skin/segments.hpp"
#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/bspline_curve.hpp"
#include "kernel/geometry/model_curve.hpp"

namespace vantorel::kernel::adapter {

// The point where a section segment begins, exactly as stored.
core::Point3 segment_start(const api::skin::Segment3& segment);

// A straight line through the two control points when the curve has two
// control points, four knots and unit weights (within 1e-12); otherwise the
// curve itself as a rational curve.
geometry::Curve edge_curve_from_bspline(const geometry::BsplineCurve<core::Vector4>& curve);

}  // namespace vantorel::kernel::adapter
