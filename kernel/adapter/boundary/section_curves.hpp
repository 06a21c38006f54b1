#pragma once
// Section geometry of a boundary skin: profile segments as homogeneous
// B-spline curves and the plane of a cap section. Curves are brought to one
// degree and one knot vector by loft::make_curves_compatible
// (modeling/curve_compatibility.hpp); segment starts and edge curves come
// from modeling/skin_edges.hpp. Those are the routines the skins share.
#include <cstddef>
#include <string>
#include <vector>

#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/adapter/boundary/boundary_columns.hpp"
#include "kernel/adapter/modeling/skin_edges.hpp"
#include "kernel/api/skin/segments.hpp"
#include "kernel/geometry/geometry_error.hpp"
#include "kernel/geometry/model_curve.hpp"
#include "kernel/geometry/plane.hpp"

namespace vantorel::kernel::adapter {

// Over [0, 1]: a line of degree 1, an arc as rational quadratic pieces of at
// most a quarter turn, a cubic as its Bézier curve. An arc whose points are
// collinear is refused: "degenerate arc in a section" (kind 5).
KernelResult<HomogeneousCurve> segment_to_curve(const api::skin::Segment3& segment);

struct CapPlane {
  core::Point3 origin;
  core::Vector3 x_axis, y_axis, normal;
  geometry::Plane plane() const;
};

// The plane of the section's outline from points sampled along it; the
// first axis is the x axis (the y axis when the normal is within about 25°
// of x) made perpendicular to the normal; the normal reversed on request.
// "a cap section encloses no area" (kind 5) when the outline has no area.
KernelResult<CapPlane> section_cap_plane(const std::vector<api::skin::Loop>& loops, bool reversed);

}  // namespace vantorel::kernel::adapter
