/*
 * Gives both skins a segment's stored start point and the simplest edge curve for a section or
 * rail B-spline.
 */
#include "kernel/adapter/modeling/skin_edges.hpp"

#include <cmath>
#include <variant>

#include "kernel/adapter/modeling/tolerances.hpp"
#include "kernel/geometry/nurbs_curve.hpp"

namespace vantorel::kernel::adapter {

core::Point3 segment_start(const api::skin::Segment3& segment) {
  return std::visit(
      [](const auto& s) -> core::Point3 {
        // The member is picked at compile time, so a segment type with neither start nor p0 does
        // not build.
        if constexpr (requires { s.start; })
          return s.start;
        else
          return s.p0;
      },
      segment);
}

geometry::Curve edge_curve_from_bspline(const geometry::BsplineCurve<core::Vector4>& curve) {
  using core::Point3;
  const auto& p = curve.control_points();
  // Two control points with four knots mean degree 1, since knots = points + degree + 1; the size
  // test comes first because it guards p[0] and p[1].
  if (p.size() == 2 && curve.knot_vec().len() == 4 && std::abs(p[0].w - 1.0) <= kUnitWeight &&
      std::abs(p[1].w - 1.0) <= kUnitWeight)
    return geometry::Curve{
        geometry::Line<Point3>{Point3{p[0].x / p[0].w, p[0].y / p[0].w, p[0].z / p[0].w},
                               Point3{p[1].x / p[1].w, p[1].y / p[1].w, p[1].z / p[1].w}}};
  return geometry::Curve{geometry::NurbsCurve<core::Vector4>(curve)};
}

}  // namespace vantorel::kernel::adapter
