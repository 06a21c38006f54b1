/*
 * Turns a profile segment into a homogeneous curve, and a section's outline into the frame of the
 * plane that caps it. The curve conversion is the loft's own, called with an identity placement.
 * The frame is built from the first loop alone, so the list must not be empty.
 */
#include "kernel/adapter/boundary/section_curves.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <variant>

#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/adapter/modeling/section_geometry.hpp"
#include "kernel/api/skin/profile_loops.hpp"
#include "kernel/geometry/knot_vec.hpp"
#include "kernel/geometry/nurbs_curve.hpp"

namespace vantorel::kernel::adapter {

namespace skin = api::skin;
using core::Point3;
using core::Vector3;
using core::Vector4;
using geometry::KnotVec;


KernelResult<HomogeneousCurve> segment_to_curve(const skin::Segment3& segment) {
  // Boundary sections are given in place: the loft's conversion with no
  // placement.
  static constexpr loft::SectionPlacement kInPlace = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  return loft::segment_to_curve(segment, kInPlace);
}

geometry::Plane CapPlane::plane() const {
  return geometry::Plane{origin, origin + x_axis, origin + y_axis};
}

KernelResult<CapPlane> section_cap_plane(const std::vector<skin::Loop>& loops, bool reversed) {
  const auto [centre, area] = skin::loop_centre_and_area(loops.front());
  const double length = core::magnitude(area);
  // Written as a negated comparison so that a NaN length is refused too, before the division
  // below.
  if (!(length >= kDivisionFloor))
    return base::Err(KernelError::invalid("a cap section encloses no area"));
  Vector3 normal = area / length;
  if (reversed) normal = -normal;
  // With |normal.x| under 0.9 the projected x axis keeps a length above 0.43, so normalizing it is
  // well conditioned.
  const Vector3 seed = std::abs(normal.x) >= 0.9 ? Vector3{0, 1, 0} : Vector3{1, 0, 0};
  const Vector3 x_axis = core::normalize(seed - normal * core::dot(seed, normal));
  return CapPlane{centre, x_axis, core::cross(normal, x_axis), normal};
}

}  // namespace vantorel::kernel::adapter
