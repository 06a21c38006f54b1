/*
 * Recognises stored surfaces as planes, extrusions or sphere patches by dispatching on the kind
 * held in the surface's variant. A B-spline gets a plane fitted through its control points, then
 * turned to face the way the surface's own normals do. Rational surfaces go to the NURBS
 * recognition, and a revolution is tested as a sphere in its entity frame before its placement is
 * applied. Both entry points that take a surface share the B-spline step, so their planes agree in
 * orientation. An empty result means the surface was not recognised.
 */
#include "kernel/geometry/surface_recognition.hpp"

#include <cmath>
#include <type_traits>
#include <variant>
#include <vector>

#include "kernel/geometry/nurbs_forms.hpp"
#include "kernel/geometry/plane.hpp"

namespace vantorel::kernel::geometry {

std::optional<Plane> bspline_surface_plane(const BsplineSurface<Point3>& surface) {
  std::vector<Point3> points;
  for (const auto& row : surface.control_points()) points.insert(points.end(), row.begin(), row.end());
  const std::optional<Plane> plane = Plane::from_points(points);
  if (!plane) return std::nullopt;

  const KnotVec& uk = surface.u_knot_vec();
  const KnotVec& vk = surface.v_knot_vec();
  // The domain runs from knot[degree] to knot[number of control points]: degree 1 with two points
  // on knots 0, 0, 1, 1 gives [0, 1].
  const double u_a = uk[surface.u_degree()], u_b = uk[surface.n_u()];
  const double v_a = vk[surface.v_degree()], v_b = vk[surface.n_v()];
  Vector3 sum;
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) {
      // Over [0, 1] the samples are 0.1, 0.3, 0.5, 0.7 and 0.9, so none falls on an edge, where a
      // collapsed side would give a zero normal.
      const double u = u_a + (i + 0.5) * (u_b - u_a) / 5.0;
      const double v = v_a + (j + 0.5) * (v_b - v_a) / 5.0;
      sum += core::cross(surface.evaluate_derivative(1, 0, u, v),
                         surface.evaluate_derivative(0, 1, u, v));
    }
  const double d =
      core::dot(core::normalize(core::cross(plane->p - plane->o, plane->q - plane->o)), sum);
  if (d > 0.0) return plane;
  // Exchanging p and q reverses the plane's normal without moving the plane.
  if (d < 0.0) return Plane{plane->o, plane->q, plane->p};
  return std::nullopt;  // the normals cancel, or NaN
}

namespace {

std::optional<AnalyticSurface> revolved_sphere(const RevolutedCurve& surface) {
  // A cleared orientation exchanges the parameters, which a sphere patch
  // cannot describe; refused before the profile is looked at.
  if (!surface.orientation) return std::nullopt;
  const std::optional<NurbsCurve<Vector4>> profile = curve_to_nurbs(surface.entity.curve);
  if (!profile) return std::nullopt;
  const Revolution& axis = surface.entity.revolution;
  const std::optional<SphericalPatch> local =
      revolved_sphere_patch(*profile, axis.origin, axis.axis);
  if (!local) return std::nullopt;
  // The patch found so far is in the entity frame. A uniform scale of 2 turns radius 2 into 4,
  // while scaling x alone leaves no sphere and ends in nothing.
  std::optional<SphericalPatch> placed = transformed_sphere_patch(*local, surface.transform);
  if (!placed) return std::nullopt;
  return AnalyticSurface(std::move(*placed));
}

}  // namespace

std::optional<AnalyticSurface> recognize_analytic(const Surface& surface) {
  return std::visit(
      [](const auto& kind) -> std::optional<AnalyticSurface> {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, Plane>) {
          return AnalyticSurface(kind);
        } else if constexpr (std::is_same_v<K, BsplineSurface<Point3>>) {
          if (auto plane = bspline_surface_plane(kind)) return AnalyticSurface(*plane);
          return std::nullopt;
        } else if constexpr (std::is_same_v<K, NurbsSurface>) {
          return analytic_surface_from_nurbs(kind);
        } else if constexpr (std::is_same_v<K, RevolutedCurve>) {
          return revolved_sphere(kind);
        } else {
          return std::nullopt;  // T-splines, stored spheres and tori
        }
      },
      surface.kind);
}

std::optional<Plane> recognize_plane(const Surface& surface) {
  if (const auto* plane = std::get_if<Plane>(&surface.kind)) return *plane;
  if (const auto* b = std::get_if<BsplineSurface<Point3>>(&surface.kind))
    return bspline_surface_plane(*b);
  if (const auto* n = std::get_if<NurbsSurface>(&surface.kind)) return nurbs_surface_plane(*n);
  return std::nullopt;  // a revolution is a sphere or nothing, never a plane
}

}  // namespace vantorel::kernel::geometry
