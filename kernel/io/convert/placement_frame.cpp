/*
 * Reads STEP number lists as vectors and builds the matrix of a 3D axis placement. The axis is
 * checked first, then a reference direction is projected against it to give x, with default
 * references as fallback, and y follows from the cross product. Only the location takes the length
 * scale.
 */
#include "kernel/io/convert/placement_frame.hpp"

#include <cmath>

#include "kernel/io/convert/conversion_scale.hpp"
#include "kernel/io/imported/tolerances.hpp"

namespace vantorel::kernel::io::convert {
namespace {

using core::Vector3;

bool is_finite(const Vector3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// d − (d·a)·a, made unit.
Vector3 projected_unit(const Vector3& d, const Vector3& a) {
  const Vector3 p = d - a * dot(d, a);
  // A zero p divides to non-numbers, and the caller's is_finite check relies on that to notice a
  // failed reference.
  return p / core::magnitude(p);
}

}  // namespace

Vector3 xyz_of(std::span<const double> values) {
  Vector3 v;
  for (std::size_t i = 0; i < values.size() && i < 3; ++i) v[i] = values[i];
  return v;
}

core::Point2 xy_of(std::span<const double> values) {
  core::Point2 p;
  if (!values.empty()) p.x = values[0];
  if (values.size() > 1) p.y = values[1];
  return p;
}

core::Point3 scaled_location(const entities::CartesianPoint& point) {
  return scaled_point(core::Point3::from_vec(xyz_of(point.coordinates)));
}

ConversionResult<core::Matrix4> step_placement_matrix(const entities::Axis2Placement3d& placement) {
  const core::Point3 c = scaled_location(*placement.location);
  const Vector3 a = placement.axis ? xyz_of((*placement.axis)->direction_ratios) : Vector3(0, 0, 1);
  // Tested before the length: a NaN axis would also fail the length test and be reported as zero
  // length.
  if (!is_finite(a)) return base::Err(message_error("AXIS2_PLACEMENT_3D refused: the axis is not finite"));
  if (!(core::magnitude(a) > 0.0)) {
    return base::Err(message_error("AXIS2_PLACEMENT_3D refused: the axis has zero length"));
  }
  // Matches only the unit +x axis, for which the default (1, 0, 0) would leave nothing after
  // projection.
  const bool along_x = std::abs(a.x - 1.0) <= kFrameTolerance && std::abs(a.y) <= kFrameTolerance &&
                       std::abs(a.z) <= kFrameTolerance;
  const Vector3 d = along_x ? Vector3(0, 1, 0) : Vector3(1, 0, 0);
  const Vector3 r = placement.ref_direction ? xyz_of((*placement.ref_direction)->direction_ratios) : d;
  const Vector3 x_raw = r - a * dot(r, a);
  Vector3 x;
  // The squared length is compared. Axis and reference both (0, 0, 1) leave zero, so the default
  // gives x = (1, 0, 0).
  if (core::magnitude2(x_raw) > kFrameTolerance) {
    x = x_raw / core::magnitude(x_raw);
  } else {
    x = projected_unit(d, a);
    // An axis along −x removes all of (1, 0, 0); (0, 1, 0) is the reference
    // the other axes along x use.
    if (!is_finite(x)) x = projected_unit(Vector3(0, 1, 0), a);
  }
  // y takes its length from the axis: a = (0, 0, 2) and x = (1, 0, 0) give y = (0, 2, 0), so
  // callers cannot assume unit columns.
  const Vector3 y = cross(a, x);
  return core::Matrix4::from_cols(core::Vector4(x.x, x.y, x.z, 0), core::Vector4(y.x, y.y, y.z, 0),
                                  core::Vector4(a.x, a.y, a.z, 0), core::Vector4(c.x, c.y, c.z, 1));
}

}  // namespace vantorel::kernel::io::convert
