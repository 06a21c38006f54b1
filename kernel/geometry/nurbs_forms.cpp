/*
 * Turns model curves and surfaces into homogeneous control points over knots. Two visitors, one
 * for curves and one for surfaces, pick a builder by the stored type and return nothing where
 * there is no rational form. A revolution takes its profile through the curve visitor, then builds
 * one row per profile point from the unit circle. Where a surface kind carries a placement and
 * orientation, they are applied last, to a form built in local coordinates.
 */
#include "kernel/geometry/nurbs_forms.hpp"

#include <cmath>
#include <utility>
#include <variant>

#include "kernel/geometry/analytic_nurbs.hpp"
#include "kernel/geometry/tolerances.hpp"
#include "kernel/geometry/unit_circle.hpp"

namespace vantorel::kernel::geometry {
namespace {

// Compared with a squared length, so the limit is a radius of 1e-6, measured in the profile's own
// coordinates before any placement scales them.
constexpr double kOnAxisSquared = 1e-12;

template <class Entity>
std::optional<NurbsSurface> placed_form(std::optional<NurbsSurface> form,
                                        const Processor<Entity>& surface) {
  if (!form) return std::nullopt;
  return placed_nurbs_surface(std::move(*form), surface.transform, surface.orientation);
}

}  // namespace

NurbsSurface placed_nurbs_surface(NurbsSurface surface, const Matrix4& placement,
                                  bool orientation) {
  BsplineSurface<Vector4>& grid = surface.non_rationalized_mut();
  for (std::size_t i = 0; i < grid.n_u(); ++i) {
    const std::size_t row_length = grid.control_points()[i].size();
    for (std::size_t j = 0; j < row_length; ++j) {
      Vector4& point = grid.control_point_mut(i, j);
      // Translation acts through the weight, so no division is needed: (2, 0, 0, 2), which is the
      // point (1, 0, 0), moved by 5 in z becomes (2, 0, 10, 2), the point (1, 0, 5).
      point = placement * point;
    }
  }
  // Exchanging u and v negates the cross product of the partial derivatives, which reverses the
  // side the surface faces.
  if (!orientation) surface.swap_axes();
  return surface;
}

NurbsCurve<Vector4> nurbs_curve_from_line(const Point3& p0, const Point3& p1) {
  return bspline_curve_to_nurbs(BsplineCurve<Point3>(KnotVec::bezier_knots(1), {p0, p1}));
}

NurbsCurve<Vector4> bspline_curve_to_nurbs(const BsplineCurve<Point3>& curve) {
  std::vector<Vector4> points;
  points.reserve(curve.control_points().size());
  for (const Point3& p : curve.control_points()) points.push_back(core::to_homogeneous(p));
  return NurbsCurve<Vector4>::new_unchecked(curve.knot_vec(), std::move(points));
}

NurbsSurface bspline_surface_to_nurbs(BsplineSurface<Point3> surface) {
  auto [u_knots, v_knots] = std::move(surface).knot_vecs();
  std::vector<std::vector<Vector4>> rows;
  const std::vector<std::vector<Point3>>& grid = surface.control_points();
  rows.reserve(grid.size());
  for (const std::vector<Point3>& row : grid) {
    std::vector<Vector4>& lifted = rows.emplace_back();
    lifted.reserve(row.size());
    for (const Point3& p : row) lifted.push_back(core::to_homogeneous(p));
  }
  return NurbsSurface(BsplineSurface<Vector4>::new_unchecked(std::move(u_knots),
                                                             std::move(v_knots), std::move(rows)));
}

std::optional<NurbsCurve<Vector4>> curve_to_nurbs(const Curve& curve) {
  const Curve* current = &curve;
  // Only a pointer moves along the chain, so no nested curve is copied; the surfaces of an
  // intersection play no part in the form.
  while (const auto* intersection = std::get_if<IntersectionCurve>(&current->kind)) {
    current = &intersection->leader.get();
  }
  return std::visit(
      [](const auto& kind) -> std::optional<NurbsCurve<Vector4>> {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, Line<Point3>>) {
          return nurbs_curve_from_line(kind.p0, kind.p1);
        } else if constexpr (std::is_same_v<K, BsplineCurve<Point3>>) {
          return bspline_curve_to_nurbs(kind);
        } else if constexpr (std::is_same_v<K, NurbsCurve<Vector4>>) {
          return kind;
        } else {
          return std::nullopt;  // parameter curves (intersection curves were followed)
        }
      },
      current->kind);
}

std::optional<std::vector<Vector4>> revolution_row(const Vector4& profile_point,
                                                   const Point3& origin,
                                                   const Vector3& unit_axis,
                                                   const NurbsCurve<Vector4>& circle) {
  const double h = profile_point.w;
  if (std::abs(h) <= kWeightTolerance) return std::nullopt;
  const Point3 p(profile_point.x / h, profile_point.y / h, profile_point.z / h);
  // For p = (3, 4, 5) and the z axis through the origin, c = 5, foot = (0, 0, 5) and radial = (3,
  // 4, 0). An axis of length 2 would give c = 10 and a foot at (0, 0, 20), hence the unit length
  // required.
  const double c = core::dot(p - origin, unit_axis);
  const Point3 foot = origin + unit_axis * c;
  const Vector3 radial = p - foot;

  std::vector<Vector4> row;
  row.reserve(circle.control_points().size());
  if (core::magnitude2(radial) <= kOnAxisSquared) {
    // Scaling all four components leaves the position alone, so the row is one repeated point that
    // still carries the same weights h·cw as an ordinary row.
    for (const Vector4& t : circle.control_points()) row.push_back(profile_point * t.w);
    return row;
  }
  // As long as radial, because the axis is a unit vector at right angles to it; the circle's
  // coordinates therefore need no separate radius.
  const Vector3 binormal = core::cross(unit_axis, radial);
  for (const Vector4& t : circle.control_points()) {
    // The circle's x, y and z already contain its weight, so the foot has to be multiplied by t.w
    // to match. For radial (2, 0, 0), foot at the origin and h = 1, the 45° entry with x = y = w ≈
    // 0.707 gives (1.414, 1.414, 0, 0.707), the point (2, 2, 0).
    const Vector3 placed_point =
        radial * t.x + binormal * t.y + unit_axis * t.z + foot.to_vec() * t.w;
    row.push_back(core::extend(placed_point * h, h * t.w));
  }
  return row;
}

std::optional<NurbsSurface> nurbs_surface_from_revolution(const NurbsCurve<Vector4>& profile,
                                                          const Point3& origin,
                                                          const Vector3& unit_axis,
                                                          const Matrix4& placement,
                                                          bool orientation) {
  const NurbsCurve<Vector4> circle = unit_circle();
  std::vector<std::vector<Vector4>> rows;
  rows.reserve(profile.control_points().size());
  for (const Vector4& point : profile.control_points()) {
    std::optional<std::vector<Vector4>> row = revolution_row(point, origin, unit_axis, circle);
    // Leaving out just this row would break the match between rows and profile knots, so the whole
    // surface is given up.
    if (!row) return std::nullopt;
    rows.push_back(std::move(*row));
  }
  NurbsSurface surface(BsplineSurface<Vector4>::new_unchecked(profile.knot_vec(), circle.knot_vec(),
                                                              std::move(rows)));
  return placed_nurbs_surface(std::move(surface), placement, orientation);
}

std::optional<NurbsSurface> revolution_to_nurbs_surface(const RevolutedCurve& surface) {
  std::optional<NurbsCurve<Vector4>> profile = curve_to_nurbs(surface.entity.curve);
  if (!profile) return std::nullopt;
  const Revolution& revolution = surface.entity.revolution;
  return nurbs_surface_from_revolution(*profile, revolution.origin,
                                       core::normalize(revolution.axis), surface.transform,
                                       surface.orientation);
}

std::optional<NurbsSurface> surface_to_nurbs(const Surface& surface) {
  return std::visit(
      [](const auto& kind) -> std::optional<NurbsSurface> {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, Plane>) {
          return bspline_surface_to_nurbs(bspline_surface_from_plane(kind));
        } else if constexpr (std::is_same_v<K, BsplineSurface<Point3>>) {
          return bspline_surface_to_nurbs(kind);
        } else if constexpr (std::is_same_v<K, NurbsSurface>) {
          return kind;
        } else if constexpr (std::is_same_v<K, RevolutedCurve>) {
          // Applies its own placement and orientation, unlike the sphere and torus builders below,
          // which receive only the entity and are placed afterwards.
          return revolution_to_nurbs_surface(kind);
        } else if constexpr (std::is_same_v<K, SphericalSurface>) {
          return placed_form(nurbs_surface_from_sphere(kind.entity), kind);
        } else if constexpr (std::is_same_v<K, ToroidalSurface>) {
          return placed_form(nurbs_surface_from_torus(kind.entity), kind);
        } else {
          return std::nullopt;  // T-spline surfaces
        }
      },
      surface.kind);
}

}  // namespace vantorel::kernel::geometry
