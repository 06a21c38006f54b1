#pragma once
// The primitive solids: the axis-aligned box between two corners and the
// right circular cylinder on a base point along an axis. Both take only
// numbers and give one closed shell, every stable id 0, next id 1.
//
// Box refusal (kind 5): a non-finite corner coordinate, or a second corner
// that does not exceed the first by at least 1e-6 on every axis:
//   "box size must be positive (got [dx, dy, dz])"   (debug number form)
// and a corner beyond the model space (model_size.hpp):
//   "box corners must lie within 1000000000000 of the origin (got [x, y, z]
//   and [x, y, z])"
// Box faces, in order: bottom, y = lo.y, x = hi.x, y = hi.y, x = lo.x, top,
// each a plane whose (p − o) × (q − o) points out of the box.
//
// Cylinder refusal (kind 5): radius ≤ 1e-6, |height| ≤ 1e-6, a non-finite
// base or axis coordinate, or an axis of zero length:
//   "cylinder radius and height must be positive (r=<radius>, h=<height>)"
// then an infinite radius or height:
//   "cylinder radius and height must be finite (r=<radius>, h=<height>)"
// then a cylinder reaching beyond the model space (its base point's
// coordinates plus r + |h|):
//   "cylinder must lie within 1000000000000 of the origin (r=…, h=…)"
// A radius too small for the base disc to be a face (under 0.00042045 for
// an axis along x, y or z, up to 0.00055 for one between them) is refused
// naming the smallest radius that builds along that axis, rounded up to two
// figures:
//   "cylinder radius <r> mm is too small for its base to be built; the
//   smallest radius that builds is <r'> mm"
// A negative height runs from the base against the axis. The circle starts
// at base + radius·e, e the unit radial direction from (1, 0, 0) (or
// (0, 1, 0) for an axis within about 26° of x) and is four quarter arcs,
// so the solid has the disc, four side faces and the moved disc.
#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/api/shape_handle.hpp"
#include "kernel/core/vector_math.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

KernelResult<api::ShapeHandle> box_operation(const core::Point3& first, const core::Point3& second);

// The box solid itself (runs inside the guard; corners already checked).
topology::Solid build_box_solid(const core::Point3& first, const core::Point3& second);

// The cylinder solid itself (runs inside the guard; sizes already checked).
KernelResult<topology::Solid> build_cylinder_solid(const core::Point3& base, const core::Vector3& axis,
                                                   double radius, double height);

KernelResult<api::ShapeHandle> cylinder_operation(const core::Point3& base,
                                                  const core::Vector3& axis, double radius,
                                                  double height);

}  // namespace vantorel::kernel::adapter
