#include "kernel/adapter/boundary/section_curves.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <variant>

#include "kernel/adapter/modeling/section_geometry.hpp"
#include "kernel/api/skin/profile_loops.hpp"
#include "kernel/geometry/knot_vec.hpp"
#include "kernel/geometry/nurbs_curve.hpp"

namespace vantorel::kernel::adapter {

core::Point3 segment_start(const api::skin::Segment3& segment) {
  return std::visit(
      [](const auto& s) -> core::Point3 {
        if constexpr (requires { s.start; })
          return s.start;
        else
          return s.p0;
      },
      segment);
}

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

geometry::Curve edge_curve_from_bspline(const HomogeneousCurve& curve) {
  const auto& p = curve.control_points();
  if (p.size() == 2 && curve.knot_vec().len() == 4 && std::abs(p[0].w - 1.0) <= 1e-12 &&
      std::abs(p[1].w - 1.0) <= 1e-12)
    return geometry::Curve{
        geometry::Line<Point3>{Point3{p[0].x / p[0].w, p[0].y / p[0].w, p[0].z / p[0].w},
                               Point3{p[1].x / p[1].w, p[1].y / p[1].w, p[1].z / p[1].w}}};
  return geometry::Curve{geometry::NurbsCurve<Vector4>(curve)};
}

geometry::Plane CapPlane::plane() const {
  return geometry::Plane{origin, origin + x_axis, origin + y_axis};
}

KernelResult<CapPlane> section_cap_plane(const std::vector<skin::Loop>& loops, bool reversed) {
  const auto [centre, area] = skin::loop_centre_and_area(loops.front());
  const double length = core::magnitude(area);
  if (!(length >= 1e-300)) return base::Err(KernelError::invalid("a cap section encloses no area"));
  Vector3 normal = area / length;
  if (reversed) normal = -normal;
  const Vector3 seed = std::abs(normal.x) >= 0.9 ? Vector3{0, 1, 0} : Vector3{1, 0, 0};
  const Vector3 x_axis = core::normalize(seed - normal * core::dot(seed, normal));
  return CapPlane{centre, x_axis, core::cross(normal, x_axis), normal};
}

}  // namespace vantorel::kernel::adapter
